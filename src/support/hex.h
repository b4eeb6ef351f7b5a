#pragma once
// Decimal and hexadecimal digits, read and written.
namespace support {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of one hexadecimal digit of either case, or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexCase { lower, upper };

// The digit for a value 0–15.
constexpr char hex_digit(unsigned value, HexCase letters = HexCase::lower) {
  return (letters == HexCase::upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 0xF];
}

}  // namespace support
