#pragma once
// Reading little-endian fields out of a file's bytes, bounds-checked: a field that would run
// past the end reads as nothing. This program builds for little-endian machines only.
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace support {

static_assert(std::endian::native == std::endian::little);

template <class T>
requires std::is_integral_v<T> std::optional<T> read_le(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

}  // namespace support
