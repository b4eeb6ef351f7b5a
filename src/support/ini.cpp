/*
 * Reads and writes INI text as an ordered document of sections, entries and comments. parse trims
 * each line and decodes values through read_value; write encodes them through escape. These two
 * sides must change together, because escape protects what the reader would trim, unquote or
 * decode. Blank lines are dropped on reading, and write puts one between sections. Errors in the
 * text name their line, while file errors carry the system's message.
 */
#include "support/ini.h"

#include "support/bounded_file.h"
#include "support/fd.h"
#include "support/hex.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace support::ini {
namespace {

// Spaces, tabs and the carriage returns of CRLF line ends; values escape their own.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  // An all-blank string has to end here; past this point the search from the end is sure to find
  // something.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char next = s[++i];
    switch (next) {
      case '\\':
        out += '\\';
        break;
      case '0':
        out += '\0';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 's':
        out += ' ';
        break;
      case ';':
      case '#':
      case '=':
      case ':':
      case '"':
      case '\'':
        out += next;
        break;
      case 'x':
        // Needs two hex digits within the string: "\x41" gives 4 * 16 + 1 = 65, an "A". With
        // fewer, as in "\x4", the text is kept as written.
        if (i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
          out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
          i += 2;
          break;
        }
        [[fallthrough]];
      default:  // not an escape we know: keep it as written
        out += '\\';
        out += next;
    }
  }
  return out;
}

// True when the closing quote at the end of `s` is not itself escaped.
bool closing_quote_unescaped(std::string_view s) {
  // An odd number of backslashes escapes the quote: one before it makes it part of the value, two
  // are an escaped backslash and leave it closing. `s` must not be empty, or size() - 1 wraps
  // around.
  std::size_t backslashes = 0;
  for (std::size_t i = s.size() - 1; i > 0 && s[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

std::string read_value(std::string_view raw) {
  // The size test keeps a lone quote from counting as both ends, and comes first because the
  // checks after it need characters to look at. Spaces inside the quotes survive, since the
  // trimming is already done.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front() &&
      closing_quote_unescaped(raw))
    return unescape(raw.substr(1, raw.size() - 2));
  return unescape(raw);
}

Error os_error(int code) { return Error{std::system_category().message(code)}; }

}  // namespace

std::optional<std::string> Section::get(std::string_view key) const {
  // If a key is repeated, the first entry wins.
  for (const auto& e : entries_)
    if (!e.is_comment() && e.key == key) return e.value;
  return std::nullopt;
}

std::optional<std::string> Section::remove(std::string_view key) {
  // Copied before the erase. All entries of that key go, so a repeated one does not come to light
  // afterwards.
  auto first = get(key);
  std::erase_if(entries_, [key](const Entry& e) { return !e.is_comment() && e.key == key; });
  return first;
}

void Section::append(std::string key, std::string value) { entries_.push_back({std::move(key), std::move(value)}); }

// Comments share the list with the entries and so keep their place among them. The text sits in
// the value, beside an empty key, and write puts it out unescaped.
void Section::append_comment(std::string line) { entries_.push_back({{}, std::move(line)}); }

Section* Document::section(std::string_view name) {
  for (auto& s : sections_)
    if (s.name() == name) return &s;
  return nullptr;
}

// The cast is sound because the other overload only searches and changes nothing.
const Section* Document::section(std::string_view name) const { return const_cast<Document*>(this)->section(name); }

Section& Document::append_section(std::optional<std::string> name) { return sections_.emplace_back(std::move(name)); }

Result<Document> parse(std::string_view text) {
  Document doc;
  // Replaced at every append_section, so it is not used after the list of sections has grown.
  Section* current = nullptr;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline; the rest is then empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = trim(line);

    if (line.empty()) continue;
    if (line.front() == '[') {
      // A lone "[" fails here too, so the line has at least two characters when the brackets are
      // cut off below.
      if (line.back() != ']') return fail(fmt::format("line {}: section header without closing ']'", line_number));
      current = &doc.append_section(std::string(trim(line.substr(1, line.size() - 2))));
      continue;
    }
    // Entries or comments ahead of the first header go into a section without a name, made only
    // when there are some.
    if (!current) current = &doc.append_section(std::nullopt);
    if (line.front() == '#' || line.front() == ';') {
      current->append_comment(std::string(line));
      continue;
    }
    // The first "=" divides: "a=b=c" is key "a" with value "b=c". A ";" or "#" later in the line
    // belongs to the value.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return fail(fmt::format("line {}: expected key=value", line_number));
    const auto key = trim(line.substr(0, eq));
    if (key.empty()) return fail(fmt::format("line {}: empty key", line_number));
    current->append(std::string(key), read_value(trim(line.substr(eq + 1))));
  }
  return doc;
}

// The result has no raw line break, so a value stays on one line. For two spaces, "a" and a space
// it gives "\s a\s": only the outer spaces need protection from trimming.
std::string escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case ' ':
        // The reader trims unescaped spaces at either end of a value.
        out += i == 0 || i + 1 == value.size() ? "\\s" : " ";
        break;
      case '"':
      case '\'':
        // A value wrapped in matching quotes loses them on reading; escaping the opening
        // quote keeps them part of the value.
        if (i == 0 && value.size() > 1 && value.back() == c) out += '\\';
        out += c;
        break;
      default:
        // The cast keeps bytes from 0x80 up out of this branch, so UTF-8 text is written as is.
        // Two digits are what unescape expects: 0x1b becomes "\x1b".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
          out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
        else
          out += c;
    }
  }
  return out;
}

std::string write(const Document& document) {
  std::string out;
  for (const auto& section : document.sections()) {
    if (!out.empty()) out += '\n';
    if (section.name()) out += fmt::format("[{}]\n", *section.name());
    for (const auto& e : section.entries()) {
      if (e.is_comment())
        out += e.value;
      else
        out += fmt::format("{}={}", e.key, escape(e.value));
      out += '\n';
    }
  }
  return out;
}

Result<Document> read_file(const std::filesystem::path& path) {
  auto text = read_bounded_file(path);
  if (!text) return error_of(text);
  // The read can succeed and still hold no text; that is reported with the system's message for a
  // missing file.
  if (!*text) return std::unexpected(os_error(ENOENT));
  return parse(**text);
}

Result<> write_text_file(const std::filesystem::path& path, std::string_view text) {
  // Without O_NONBLOCK, opening a FIFO in the file's place waits for a reader that may never
  // come; with it the open fails.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd) return std::unexpected(os_error(errno));
  while (!text.empty()) {
    // May take only part of the text, so the loop goes on with the rest; an interrupted call wrote
    // nothing and is repeated.
    const auto n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closed by hand because the destructor would drop the error. The early returns above leave
  // closing to the destructor, having an error to report already.
  return fd.close();
}

Result<> write_file(const std::filesystem::path& path, const Document& document) {
  // The text is complete before the file is opened and truncated.
  return write_text_file(path, write(document));
}

}  // namespace support::ini
