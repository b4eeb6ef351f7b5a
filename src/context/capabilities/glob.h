#pragma once
// Glob patterns over window labels, web-view labels and page URLs.
//   *        any run of characters, "/" included
//   ?        exactly one character
//   [abc]    one of the listed characters; ranges such as [a-z]; [!abc] negates;
//            a "]" right after "[" or "[!" is a member; an unclosed "[" is a literal
// Everything else matches itself, case-sensitively. Characters are Unicode code points.
#include <string_view>

namespace context::capabilities {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace context::capabilities
