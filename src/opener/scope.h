#pragma once
// The open scope: which links a page may send out of the app. A link is in scope when it
// begins with "mailto:", "tel:", "http://" or "https://" (case-sensitive), then at least one
// word character in the Unicode sense (letter, mark, digit, connector punctuation), then at
// least one more character other than a line feed. Only the start has to match; whatever
// follows, line feeds included, goes to the opener untouched.
//
// Nothing in scope can begin with "-", so an opener never reads a link as an option.
#include <string_view>

namespace opener {

inline constexpr std::string_view kOpenScopePattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

bool in_open_scope(std::string_view link);

}  // namespace opener
