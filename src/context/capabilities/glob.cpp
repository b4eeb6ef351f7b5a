#include "context/capabilities/glob.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace context::capabilities {
namespace {

// Decodes UTF-8 into code points. A byte that does not start a well-formed sequence
// stands for itself, so malformed text still matches deterministically (byte for byte).
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool well_formed = length > 1 && i + length <= text.size();
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      well_formed = (next & 0xC0) == 0x80;
      value = (value << 6) | (next & 0x3F);
    }
    if (length == 1 || !well_formed) {
      out.push_back(lead);
      ++i;
    } else {
      out.push_back(value);
      i += length;
    }
  }
  return out;
}

struct Token {
  enum Kind { literal, any_one, any_run, set } kind;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive

  bool matches(char32_t c) const {
    if (kind == literal) return c == ch;
    if (kind == any_one) return true;
    bool member = false;
    for (auto [low, high] : ranges) member = member || (low <= c && c <= high);
    return member != negated;
  }
};

// Parses the "[...]" that starts at `open` into `token` and sets `next` past its "]";
// false when the class is never closed.
bool parse_set(const std::u32string& p, std::size_t open, Token& token, std::size_t& next) {
  std::size_t i = open + 1;
  token = Token{Token::set};
  if (i < p.size() && p[i] == U'!') {
    token.negated = true;
    ++i;
  }
  const std::size_t first = i;
  for (; i < p.size(); ++i) {
    if (p[i] == U']' && i != first) {
      next = i + 1;
      return true;
    }
    if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
      token.ranges.emplace_back(p[i], p[i + 2]);
      i += 2;
    } else {
      token.ranges.emplace_back(p[i], p[i]);
    }
  }
  return false;
}

std::vector<Token> tokenize(const std::u32string& p) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < p.size();) {
    if (p[i] == U'*') {
      if (tokens.empty() || tokens.back().kind != Token::any_run) tokens.push_back({Token::any_run});
      ++i;
    } else if (p[i] == U'?') {
      tokens.push_back({Token::any_one});
      ++i;
    } else if (Token token; p[i] == U'[' && parse_set(p, i, token, i)) {
      tokens.push_back(std::move(token));
    } else {
      tokens.push_back({Token::literal, p[i]});
      ++i;
    }
  }
  return tokens;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
  const std::vector<Token> tokens = tokenize(code_points(pattern));
  const std::u32string chars = code_points(text);
  // Greedy scan that, on a mismatch, lets the most recent "*" swallow one more character.
  // Every other token matches exactly one character, so this finds a match if one exists.
  std::size_t t = 0, c = 0;
  std::size_t star = tokens.size(), star_c = 0;
  while (c < chars.size()) {
    if (t < tokens.size() && tokens[t].kind == Token::any_run) {
      star = t++;
      star_c = c;
    } else if (t < tokens.size() && tokens[t].matches(chars[c])) {
      ++t;
      ++c;
    } else if (star != tokens.size()) {
      t = star + 1;
      c = ++star_c;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Token::any_run) ++t;
  return t == tokens.size();
}

}  // namespace context::capabilities
