#pragma once
// The unread count a web app puts in front of its title: "(3) Vantle".
#include <cstdint>
#include <optional>
#include <string_view>

namespace browsing {

// The count in parentheses at the very start of `title`; nothing when there is none, it is
// not all digits, or it is too long to be a count.
std::optional<std::uint32_t> unread_count(std::string_view title);

}  // namespace browsing
