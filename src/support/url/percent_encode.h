#pragma once
// The percent-encode sets of URL components as one byte table. The parser only sees valid
// UTF-8, so encoding a code point is encoding each of its bytes, and every byte above 0x7E
// belongs to every set.
#include "support/hex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace support::url::detail {

enum EncodeSet : std::uint8_t {
  kC0ControlSet = 1 << 0,
  kFragmentSet = 1 << 1,
  kQuerySet = 1 << 2,
  kSpecialQuerySet = 1 << 3,
  kPathSet = 1 << 4,
  kUserinfoSet = 1 << 5,
};

consteval std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&](std::string_view chars, std::uint8_t sets) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= sets;
  };
  // Each set contains the ones before it in this chain, except the fragment set, which
  // branches off the C0 control set.
  constexpr std::uint8_t query_and_up = kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet;
  constexpr std::uint8_t all = kC0ControlSet | kFragmentSet | query_and_up;
  for (int c = 0; c < 0x20; ++c) table[c] = all;
  for (int c = 0x7F; c < 0x100; ++c) table[c] = all;
  add(" \"<>", kFragmentSet | query_and_up);
  add("`", kFragmentSet | kPathSet | kUserinfoSet);
  add("#", query_and_up);
  add("'", kSpecialQuerySet);
  add("?{}", kPathSet | kUserinfoSet);
  add("/:;=@[\\]^|", kUserinfoSet);
  return table;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

inline bool in_set(char c, EncodeSet set) { return (kEncodeTable[static_cast<unsigned char>(c)] & set) != 0; }

// Appends `in` to `out`, writing each byte of `set` as %XX (upper-case hex).
inline void append_encoded(std::string& out, std::string_view in, EncodeSet set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto byte = static_cast<unsigned char>(in[i]);
    if ((kEncodeTable[byte] & set) == 0) continue;
    out.append(in.data() + run_start, i - run_start);
    const char escaped[3] = {'%', hex_digit(byte >> 4, HexCase::upper), hex_digit(byte, HexCase::upper)};
    out.append(escaped, 3);
    run_start = i + 1;
  }
  out.append(in.data() + run_start, in.size() - run_start);
}

}  // namespace support::url::detail
