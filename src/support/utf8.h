#pragma once
// Text that must be UTF-8 (URLs, D-Bus strings, desktop entries, page paths) made from bytes
// that may not be.
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed multi-byte sequence that `bytes` starts with (its first byte is
// 0x80 or above), or 0 when it does not start with one.
std::size_t utf8_sequence_length(std::string_view bytes);

// `bytes` with each maximal invalid subpart replaced by one U+FFFD, as a UTF-8 decoder does.
std::string valid_utf8(std::string_view bytes);

}  // namespace support
