#pragma once
// Z85, the ZeroMQ base-85 text encoding: every 4 bytes become 5 printable characters that
// are safe inside string literals and HTTP header values.
#include "support/error.h"

#include <cstddef>
#include <span>
#include <string>

namespace support::z85 {

// Fails when the input length is not a multiple of 4.
Result<std::string> encode(std::span<const std::byte> bytes);

}  // namespace support::z85
