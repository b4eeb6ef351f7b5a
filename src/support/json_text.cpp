/*
 * Turns JSON text into nlohmann values and back. Reading first tries a single-pass recursive
 * reader; when that yields nothing, the text is scanned for excess nesting and only then given to
 * nlohmann, whose exceptions become error results. Writing goes through one recursive template for
 * both nlohmann value types, which appends to the caller's string, escapes strings itself and
 * leaves scalars to nlohmann's dump. Both readers hold to the same nesting limit; the writers
 * check none.
 */
#include "support/json_text.h"

#include "support/hex.h"
#include "support/utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace support {
namespace {

// The fast reader: plain JSON only. It gives up (nothing) wherever nlohmann might decide
// otherwise or fail, and the caller then asks nlohmann.
class FastReader {
 public:
  // Keeps a view, so the text must outlive the reader. The position is not reset, so one reader
  // serves one read.
  explicit FastReader(std::string_view text) : text_(text) {}

  std::optional<nlohmann::json> read() {
    nlohmann::json value;
    skip_space();
    if (!read_value(value, 0)) return std::nullopt;
    // Only white space may follow the value: `1 2` stops at the 2 and yields nothing.
    skip_space();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool take_word(std::string_view word) {
    // substr clamps its length at the end of the text, so a cut-off word such as `tru` compares
    // unequal instead of reading past the end.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // `depth` counts the containers already open. The 128th nested one is entered at depth 127 and a
  // 129th is refused, the same boundary that too_deep_at applies.
  bool read_value(nlohmann::json& out, int depth) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        return depth < kMaxJsonDepth && read_object(out, depth + 1);
      case '[':
        return depth < kMaxJsonDepth && read_array(out, depth + 1);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        // The value is set before the word is checked; that does no harm, as a false return makes
        // read() drop the whole result.
        out = true;
        return take_word("true");
      case 'f':
        out = false;
        return take_word("false");
      case 'n':
        out = nullptr;
        return take_word("null");
      default:
        return read_number(out);
    }
  }

  bool read_object(nlohmann::json& out, int depth) {
    // Steps over the brace that read_value has already seen.
    ++at_;
    out = nlohmann::json::object();
    skip_space();
    if (take('}')) return true;
    for (;;) {
      skip_space();
      std::string key;
      // After a comma the loop comes back here and needs a quote, so `{"a":1,}` fails.
      if (at_ >= text_.size() || text_[at_] != '"' || !read_string(key)) return false;
      skip_space();
      if (!take(':')) return false;
      skip_space();
      nlohmann::json value;
      if (!read_value(value, depth)) return false;
      out[std::move(key)] = std::move(value);  // a repeated key keeps its last value
      skip_space();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  bool read_array(nlohmann::json& out, int depth) {
    ++at_;
    out = nlohmann::json::array();
    skip_space();
    if (take(']')) return true;
    for (;;) {
      skip_space();
      nlohmann::json value;
      // A trailing comma fails here: in `[1,]` the bracket reaches read_number, which finds no
      // digit.
      if (!read_value(value, depth)) return false;
      out.push_back(std::move(value));
      skip_space();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  std::optional<std::uint32_t> read_hex4() {
    // The subtraction cannot wrap, because at_ never passes the end of the text.
    if (text_.size() - at_ < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_++]);
      if (digit < 0) return std::nullopt;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
  }
  // Encodes one code point in one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 gives C3
  // and 0x80 | 0x29 gives A9. Surrogates must not get here; read_escape has rejected or combined
  // them.
  static void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Called with the backslash already consumed; appends what the escape stands for.
  bool read_escape(std::string& out) {
    if (at_ >= text_.size()) return false;
    const char c = text_[at_++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        auto unit = read_hex4();
        if (!unit) return false;
        std::uint32_t code = *unit;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (!take_word("\\u")) return false;
          auto low = read_hex4();
          if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
          // Each half carries ten bits. For D83D DE00, 0x3D << 10 is 0xF400 and the low half adds
          // 0x200, which with 0x10000 makes U+1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
      }
      default:
        return false;
    }
  }

  // Starts on the opening quote and ends just past the closing one. On failure `out` may hold part
  // of the string, which the callers discard.
  bool read_string(std::string& out) {
    ++at_;
    for (;;) {
      // Copy the run of bytes that need no attention in one go.
      std::size_t run = at_;
      while (run < text_.size()) {
        const auto byte = static_cast<unsigned char>(text_[run]);
        if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
        ++run;
      }
      out.append(text_.data() + at_, run - at_);
      at_ = run;
      // The text ended before a closing quote.
      if (at_ >= text_.size()) return false;
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      // JSON does not allow raw control characters inside a string; they must be escaped.
      if (byte < 0x20) return false;
      if (byte == '\\') {
        ++at_;
        if (!read_escape(out)) return false;
        continue;
      }
      // Bytes from 0x80 up are checked one sequence at a time and copied unchanged. A length of 0
      // marks invalid UTF-8, on which this reader gives up.
      const auto length = utf8_sequence_length(text_.substr(at_));
      if (length == 0) return false;
      out.append(text_.data() + at_, length);
      at_ += length;
    }
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read as nlohmann does: whole numbers as
  // unsigned or (negative) signed 64-bit integers while they fit, everything else as double.
  bool read_number(nlohmann::json& out) {
    // Remembered before the sign is taken, so that from_chars later sees the minus too.
    const std::size_t start = at_;
    const bool negative = take('-');
    auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    const std::size_t first = at_;
    const std::size_t whole = digits();
    // Needs at least one digit and no leading zero: `0` passes, `01` and a lone `-` do not.
    if (whole == 0 || (whole > 1 && text_[first] == '0')) return false;
    bool is_float = false;
    if (take('.')) {
      if (digits() == 0) return false;
      is_float = true;
    }
    if (take('e') || take('E')) {
      // Takes one sign at most; in `1e+-5` the minus is left over and the digit check fails.
      if (!take('+')) take('-');
      if (digits() == 0) return false;
      is_float = true;
    }
    const char* begin = text_.data() + start;
    const char* end = text_.data() + at_;
    if (!is_float) {
      if (negative) {
        std::int64_t value;
        if (std::from_chars(begin, end, value).ec == std::errc()) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value;
        // 18446744073709551615 still fits here. One more overflows and falls through to the double
        // below, as do negative numbers below the signed range.
        if (std::from_chars(begin, end, value).ec == std::errc()) {
          out = value;
          return true;
        }
      }
    }
    double value;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) return false;  // out of range: nlohmann's error
    out = value;
    return true;
  }

  std::string_view text_;
  // Next byte to read; stays at or below text_.size(), which the substr calls and the subtraction
  // in read_hex4 rely on.
  std::size_t at_ = 0;
};

// Where `text` first nests deeper than the limit, as "line L, column C", or nothing.
std::optional<std::string> too_deep_at(std::string_view text) {
  int depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    // Brackets inside strings must not count, and an escaped quote must not end the string, so in
    // `"\"["` the bracket is ignored.
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return "line " + std::to_string(line) + ", column " + std::to_string(column);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

// Bytes written as they are inside a JSON string: printable ASCII other than '"' and '\'.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  // 0x7F counts as plain too, since JSON demands escapes only below 0x20. Bytes from 0x80 up stay
  // false, which sends them to the UTF-8 check.
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The inside of a JSON string for `text`.
void write_string_body(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    // Copies the whole plain run at once; only the byte that ended it needs a decision.
    out.append(text.data() + i, run - i);
    i = run;
    if (i >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      // What lies before `i` is already written, so the repair covers the remainder alone and the
      // nested call finishes the string.
      const auto length = utf8_sequence_length(text.substr(i));
      // Rare: repair the rest as a whole, then write that.
      if (length == 0) return write_string_body(out, valid_utf8(text.substr(i)));
      out.append(text.data() + i, length);
      i += length;
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex_digit(byte >> 4);
        out += hex_digit(byte);
    }
    ++i;
  }
}

// The room counts the text and its two quotes. Escapes can make the result longer, and the string
// then grows as it is appended to.
void write_string(std::string& out, std::string_view text) {
  // Room for the whole string at once (geometric, so many strings stay linear): a long
  // string then costs one copy instead of a chain of reallocations.
  if (const auto needed = out.size() + text.size() + 2; needed > out.capacity())
    out.reserve(std::max(needed, 2 * out.capacity()));
  out += '"';
  write_string_body(out, text);
  out += '"';
}

// Recurses once per nesting level with no limit of its own, so a value built in code rather than
// read by read_json must not nest without bound.
template <class Json>
void write_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      // Takes a reference, so a large string is not copied before it is written.
      write_string(out, value.template get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        write_value(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, item);
      }
      out += '}';
      return;
    }
    default:
      // nlohmann writes infinities and NaN as null, as JSON has no form for them.
      out += value.dump();
      return;  // null, booleans and numbers, as nlohmann writes them
  }
}

}  // namespace

Result<> check_json_depth(std::string_view text) {
  // Only counts brackets outside strings; success does not mean that the text is valid JSON.
  if (too_deep_at(text)) return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  return {};
}

Result<nlohmann::json> read_json(std::string_view text) {
  // The fast reader keeps to the nesting limit itself.
  if (auto value = FastReader(text).read()) return std::move(*value);
  // Must come before nlohmann, which has no such limit: a deeper value would otherwise get out and
  // be recursed through when written. It also tells excess nesting apart from the fast reader's
  // other reasons to give up.
  if (auto at = too_deep_at(text))
    return fail("parse error at " + *at + ": nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  try {
    // Starts over from the beginning of the text; nothing the fast reader built is reused.
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag: pages see the message only.
    std::string_view message = e.what();
    if (message.starts_with('[')) {
      // `[json.exception.out_of_range.406] number overflow ...` becomes `number overflow ...`. A
      // message without the closing bracket and space stays whole.
      if (const auto end = message.find("] "); end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    // Copied here, as the view points into the exception, which ends with this handler.
    return fail(std::string(message));
  }
}

std::string write_json(const nlohmann::json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string write_json(const nlohmann::ordered_json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

// Adds to what `out` already holds, so larger texts can be put together without a temporary string
// for each value.
void append_json(std::string& out, const nlohmann::json& value) { write_value(out, value); }
void append_json(std::string& out, const nlohmann::ordered_json& value) { write_value(out, value); }

std::string write_json_string(std::string_view text) {
  std::string out;
  // Exact for text without escapes: `ab` needs 4 bytes, and write_string then finds enough room.
  out.reserve(text.size() + 2);
  write_string(out, text);
  return out;
}

}  // namespace support
