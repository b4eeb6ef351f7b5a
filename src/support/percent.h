#pragma once
// Percent-decoding shared by the URL parser and the local content handler.
#include <string>
#include <string_view>

namespace support {

// "%" and two hex digits become that byte; any other "%" stays as it is. The result is
// bytes: callers that need text repair it with valid_utf8.
std::string percent_decode(std::string_view text);

}  // namespace support
