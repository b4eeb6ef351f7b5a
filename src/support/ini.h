#pragma once
// A small INI codec for desktop entries and the user's MIME association list.
//
// Reading: "[section]" headers, "key=value" pairs (key and value trimmed), comment lines
// starting with '#' or ';' (kept in place), blank lines (dropped). A value wrapped in matching
// double or single quotes loses them; backslash escapes are interpreted inside values.
// Pairs before the first header belong to an unnamed leading section.
// Writing: "key=value" with backslashes and control characters escaped, sections in order
// separated by a blank line, entries in order.
#include "support/error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support::ini {

struct Entry {
  std::string key;    // empty for a comment line
  std::string value;  // the value, or the whole comment line
  bool is_comment() const { return key.empty(); }
};

class Section {
 public:
  explicit Section(std::optional<std::string> name) : name_(std::move(name)) {}

  // nullopt for the unnamed leading section.
  const std::optional<std::string>& name() const { return name_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // The first value of `key`; a repeated key answers with its first value.
  std::optional<std::string> get(std::string_view key) const;
  // Removes every occurrence of `key` and returns the first value, if any, so that a
  // later append leaves exactly one.
  std::optional<std::string> remove(std::string_view key);
  void append(std::string key, std::string value);
  void append_comment(std::string line);

 private:
  std::optional<std::string> name_;
  std::vector<Entry> entries_;
};

class Document {
 public:
  // The first section called `name`, or nullptr.
  Section* section(std::string_view name);
  const Section* section(std::string_view name) const;
  Section& append_section(std::optional<std::string> name);
  const std::vector<Section>& sections() const { return sections_; }

 private:
  std::vector<Section> sections_;
};

Result<Document> parse(std::string_view text);
std::string write(const Document& document);

// Backslash-escapes backslashes and control characters, as write() does for every value.
std::string escape(std::string_view value);

// Reads within the limits of support::read_bounded_file. The message of a failure is the
// operating system's text, the bounded reader's or the parser's.
Result<Document> read_file(const std::filesystem::path& path);
// Creates or truncates the file (mode 0666 before the umask) and writes `text`; fails rather
// than waits when a FIFO is in the file's place.
Result<> write_text_file(const std::filesystem::path& path, std::string_view text);
Result<> write_file(const std::filesystem::path& path, const Document& document);

}  // namespace support::ini
