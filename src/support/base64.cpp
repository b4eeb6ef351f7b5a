/*
 * Converts bytes to Base64 text and back, with one alphabet serving both directions: encode
 * indexes it, decode uses its inverse table. Encoding works on groups of three bytes, while
 * decoding feeds six bits per character into an accumulator. Decode checks the length and leftover
 * bits only after its loop, so a bad character is reported ahead of either.
 */
#include "support/base64.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>

namespace support::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time; -1 marks bytes outside the alphabet. That includes "=", so padding in the
// middle of the text is refused as an invalid byte.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

Error invalid_byte(std::string_view text, std::size_t offset) {
  return Error{fmt::format("Invalid byte {}, offset {}.", static_cast<unsigned char>(text[offset]), offset)};
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], kAlphabet[v >> 6 & 63], kAlphabet[v & 63]};
  }
  if (const auto rest = bytes.size() - i; rest == 1) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], '=', '='};
  } else if (rest == 2) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[v >> 12 & 63], kAlphabet[v >> 6 & 63], '='};
  }
  return out;
}

Result<std::string> decode(std::string_view text) {
  // Padding may only close the last group of four: at most two "=", nothing after them.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::size_t data_end = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const auto value = kValues[static_cast<unsigned char>(text[i])];
    if (value < 0) return std::unexpected(invalid_byte(text, i));
    // Old bits are never cleared; they shift out at the top, and only the low bit_count bits still
    // count.
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<char>(bits >> bit_count & 0xFF));
    }
  }
  // With whole groups of four and at most two "=", the padding always fits the data.
  if (text.size() % 4 != 0) return fail("Invalid input length.");
  // "TQ==" leaves four zero bits and decodes to "M"; "TR==" leaves 0001 and is refused.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0)
    return fail(fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(text[data_end - 1]),
                            data_end - 1));
  return out;
}

}  // namespace support::base64
