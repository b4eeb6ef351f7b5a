/*
 * Parses semantic versions, orders them and writes them back as text. Reader walks the text once
 * with a single position, and a failing step returns its message at once, so no partly filled
 * Version leaves parse. Pre-release and build parts stay lists of strings whose numeric
 * identifiers are compared as digit strings, so no integer type limits their length. When two
 * versions are compared, the first difference decides, with build metadata looked at last.
 */
#include "support/semver.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace support::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return std::ranges::all_of(s, is_digit); }

// Goes through unsigned char because plain char may be negative for bytes from 0x80 up. Such bytes
// and control characters are shown in hex, a line feed as '\x0a'.
std::string quoted(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\'') return "'\\''";
  if (byte >= 0x20 && byte < 0x7f) return fmt::format("'{}'", c);
  return fmt::format("'\\x{:02x}'", byte);
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<Version> version() {
    if (text_.empty()) return fail("empty string, expected a semver version");
    Version v;
    auto major = number("major version number");
    if (!major) return support::error_of(major);
    v.major = *major;
    if (auto dot = expect_dot("major version number"); !dot) return support::error_of(dot);
    auto minor = number("minor version number");
    if (!minor) return support::error_of(minor);
    v.minor = *minor;
    if (auto dot = expect_dot("minor version number"); !dot) return support::error_of(dot);
    auto patch = number("patch version number");
    if (!patch) return support::error_of(patch);
    v.patch = *patch;
    if (at_end()) return v;
    if (peek() == '-') {
      ++pos_;
      auto pre = identifiers("pre-release identifier", true);
      if (!pre) return support::error_of(pre);
      v.pre = std::move(*pre);
      if (at_end()) return v;
    }
    if (peek() == '+') {
      ++pos_;
      auto build = identifiers("build metadata", false);
      if (!build) return support::error_of(build);
      v.build = std::move(*build);
      if (at_end()) return v;
    }
    // Text is left over. identifiers returns at least one entry when it succeeds, so the lists
    // tell which part was read last: "1.2.3x" is reported against the patch number, "1.2.3-a_b"
    // against the pre-release.
    if (v.pre.empty() && v.build.empty())
      return fail(fmt::format("unexpected character {} after patch version number", quoted(peek())));
    return fail(fmt::format("unexpected character {} while parsing {}", quoted(peek()),
                            v.build.empty() ? "pre-release identifier" : "build metadata"));
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  Result<std::uint64_t> number(std::string_view what) {
    if (at_end()) return fail(fmt::format("unexpected end of input while parsing {}", what));
    if (!is_digit(peek())) return fail(fmt::format("unexpected character {} while parsing {}", quoted(peek()), what));
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    bool overflow = false;
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Tested before multiplying, as the result would wrap: for a final digit 6 the bound is
      // 1844674407370955160, so 18446744073709551616 is caught. Scanning goes on, so a leading
      // zero is reported ahead of the overflow.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
      value = value * 10 + digit;
      ++pos_;
    }
    if (pos_ - start > 1 && text_[start] == '0') return fail(fmt::format("invalid leading zero in {}", what));
    if (overflow) return fail(fmt::format("value of {} exceeds u64::MAX", what));
    return value;
  }

  Result<> expect_dot(std::string_view after) {
    if (at_end()) return fail(fmt::format("unexpected end of input while parsing {}", after));
    if (peek() != '.') return fail(fmt::format("unexpected character {} while parsing {}", quoted(peek()), after));
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to the end, or up to "+" for a pre-release.
  Result<std::vector<std::string>> identifiers(std::string_view what, bool pre_release) {
    std::vector<std::string> list;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      const std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        // Tells a missing identifier, as in "1.0.0-" or "1.0.0-a..b", from a character that cannot
        // belong to one.
        if (at_end() || peek() == '.' || (pre_release && peek() == '+'))
          return fail(fmt::format("empty identifier segment in {}", what));
        return fail(fmt::format("unexpected character {} while parsing {}", quoted(peek()), what));
      }
      // Applies to purely numeric pre-release identifiers: "1.0.0-01" fails, while "1.0.0-0a" and
      // "1.0.0+01" pass.
      if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
        return fail(fmt::format("invalid leading zero in {}", what));
      list.emplace_back(id);
      if (at_end() || peek() != '.') return list;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digit strings without leading zeros compare by length, then byte by byte.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // "9" ranks below "10" because it is shorter, where a plain text comparison would put it above.
  if (auto c = a.size() <=> b.size(); c != 0) return c;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering compare_pre(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // The sizes are compared in reverse: an empty `a` against one identifier gives 1 <=> 0, which is
  // greater. Two empty lists are equal.
  if (a.empty() || b.empty()) return b.size() <=> a.size();  // no pre-release ranks higher
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Numeric identifiers rank below the others, so 1.0.0-1 comes before 1.0.0-alpha.
    const bool a_num = all_digits(a[i]), b_num = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (a_num && b_num)
      c = compare_digits(a[i], b[i]);
    else if (a_num != b_num)
      c = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    else
      c = a[i].compare(b[i]) <=> 0;
    if (c != 0) return c;
  }
  // The shared identifiers are equal here, so the longer list ranks higher: alpha comes before
  // alpha.1.
  return a.size() <=> b.size();
}

// Build identifiers may have leading zeros, so their values are compared stripped. The text then
// breaks ties, "01" ranking below "1", so that only identical lists are equal.
std::strong_ordering compare_build(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_num = all_digits(a[i]), b_num = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (a_num && b_num) {
      // A string of zeros gives npos, which min brings down to the size, so "00" strips to an
      // empty string instead of making substr throw.
      const auto strip = [](std::string_view s) { return s.substr(std::min(s.find_first_not_of('0'), s.size())); };
      c = compare_digits(strip(a[i]), strip(b[i]));
      if (c == 0) c = a[i].compare(b[i]) <=> 0;  // equal values: as text
    } else if (a_num != b_num) {
      c = a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = a[i].compare(b[i]) <=> 0;
    }
    if (c != 0) return c;
  }
  return a.size() <=> b.size();  // a longer list (or any list against none) ranks higher
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  if (auto c = compare_pre(pre, other.pre); c != 0) return c;
  // Build metadata takes part in the order, unlike in SemVer precedence: 1.0.0 ranks below
  // 1.0.0+1.
  return compare_build(build, other.build);
}

std::string Version::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  // Writes nothing for an empty list, so a plain 1.2.3 gains no stray sign; `lead` goes before the
  // first identifier and dots before the rest.
  const auto join = [&](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      text += i == 0 ? lead : '.';
      text += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return text;
}

Result<Version> parse(std::string_view text) { return Reader(text).version(); }

}  // namespace support::semver
