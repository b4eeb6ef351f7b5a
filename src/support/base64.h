#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding), read strictly: the padding must be
// there, nothing but alphabet characters may appear, and the last character may carry no
// stray bits. So every byte string has exactly one accepted text.
#include "support/error.h"

#include <string>
#include <string_view>

namespace support::base64 {

std::string encode(std::string_view bytes);

// The error names the offending character and its offset, or says the length is wrong.
Result<std::string> decode(std::string_view text);

}  // namespace support::base64
