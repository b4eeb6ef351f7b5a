#include "support/utf8.h"

namespace support {
namespace {

struct SequenceRule {
  int continuation_bytes;  // -1: the lead byte is never valid
  unsigned char lower;     // range of the first continuation byte
  unsigned char upper;
};

SequenceRule rule_for(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {-1, 0, 0};
}

// Length of the well-formed sequence at `i`, or of its longest valid prefix (negated,
// at least -1) when it is cut short: that prefix becomes one U+FFFD.
long sequence_length(std::string_view s, std::size_t i) {
  const SequenceRule rule = rule_for(static_cast<unsigned char>(s[i]));
  if (rule.continuation_bytes < 0) return -1;
  unsigned char lower = rule.lower;
  unsigned char upper = rule.upper;
  for (int k = 1; k <= rule.continuation_bytes; ++k) {
    if (i + k >= s.size()) return -k;
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if (byte < lower || byte > upper) return -k;
    lower = 0x80;
    upper = 0xBF;
  }
  return rule.continuation_bytes + 1;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view s) {
  const long length = s.empty() ? -1 : sequence_length(s, 0);
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const long length = sequence_length(s, i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

std::string valid_utf8(std::string_view s) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    const long length = sequence_length(s, i);
    if (length > 0) {
      out.append(s.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out += kReplacement;
      i += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

}  // namespace support
