#pragma once
// Input clean-up before parsing: invalid UTF-8 becomes U+FFFD (as a decoder would produce),
// leading and trailing C0 controls and spaces go, and tabs and newlines anywhere go.
#include <string>
#include <string_view>

namespace support::url::detail {

// Returns `input` itself (trimmed) when only trimming was needed; otherwise the cleaned
// text, stored in `scratch`.
std::string_view clean_input(std::string_view input, std::string& scratch);

}  // namespace support::url::detail
