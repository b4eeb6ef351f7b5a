#pragma once
// Decimal unsigned 32-bit numbers as pages write them into headers and channel strings: an
// optional leading "+", then digits only.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace support {

inline std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace support
