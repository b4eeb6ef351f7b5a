#pragma once
// Text that must be UTF-8 (D-Bus strings, desktop entries) made from bytes that may not be.
#include <string>
#include <string_view>

namespace support {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace support
