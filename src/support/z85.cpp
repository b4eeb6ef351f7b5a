/*
 * Turns bytes into Z85 text, reading each 4-byte group as one big-endian number and writing it as
 * five base-85 digits; empty input gives an empty string.
 */
#include "support/z85.h"

namespace support::z85 {
namespace {
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

Result<std::string> encode(std::span<const std::byte> bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) value = value << 8 | std::to_integer<std::uint32_t>(bytes[i + j]);
    char chunk[5];
    // Remainders come out lowest digit first, so the chunk fills from the back: 86 becomes
    // "00011".
    for (int j = 4; j >= 0; --j) {
      chunk[j] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

}  // namespace support::z85
