#pragma once
// ASCII case folding, for names and markers that are ASCII by definition.
#include <string>
#include <string_view>

namespace support {

inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace support
