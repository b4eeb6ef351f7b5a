/*
 * Exercises INI parsing, escaping, writing and file access from the outside, mostly by comparing
 * whole strings. The reading tests feed literal text to the parser and look at sections, entries
 * and error results. The writing tests build or parse a document, turn it into text and often
 * parse that text again, so reader and writer have to agree on trimming, quoting and escapes. The
 * file test works in a directory of its own and checks which system message comes back with each
 * failure.
 */
#include "support/ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace ini = support::ini;

namespace {

// Folds each failure into a marker string, so a failed comparison shows the stage that went wrong:
// parsing, finding the section or finding the key.
std::string value_of(std::string_view text, std::string_view section, std::string_view key) {
  auto doc = ini::parse(text);
  if (!doc) return "<error: " + doc.error().message + ">";
  const auto* s = doc->section(section);
  if (!s) return "<no section>";
  return s->get(key).value_or("<absent>");
}

TEST(IniRead, ValuesAreTrimmedUnquotedAndUnescaped) {
  struct Case {
    std::string line;
    std::string value;
  };
  // Order matters inside the reader: outer quotes come off before escapes are decoded, so `"ends
  // in \""` gives `ends in "`. Trimming also precedes decoding, or the newline decoded from a
  // leading `\n` would be lost. The key ends at the first `=`, hence `k=a=b` gives `a=b`. The
  // value containing NUL needs its explicit length of 5, since a plain literal would stop at the
  // NUL.
  const Case cases[] = {
      {"k=plain", "plain"},
      {"k =  spaced out  ", "spaced out"},
      {"k=", ""},
      {"k=a=b", "a=b"},
      {"k=x-scheme-handler/vantle;other;", "x-scheme-handler/vantle;other;"},
      {"k=\"quoted value\"", "quoted value"},
      {"k='single'", "single"},
      {"k=\"unbalanced", "\"unbalanced"},
      {"k=\"/usr/bin/app\" %u", "\"/usr/bin/app\" %u"},
      {R"(k="ends in \"")", "ends in \""},
      {R"(k=a\\b)", "a\\b"},
      {R"(k=\n\t\r\s\0)", std::string("\n\t\r \0", 5)},
      {R"(k=\;\#\=\:)", ";#=:"},
      {R"(k=\x41\x1b)", "A\x1b"},
      {R"(k=\q stays)", "\\q stays"},
      {R"(k=trailing\)", "trailing\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of("[s]\n" + c.line + "\n", "s", "k"), c.value) << c.line;
}

TEST(IniRead, SectionsKeysAndRepeatsKeepTheirOrder) {
  auto doc = ini::parse(
      "top=level\r\n"
      "# a comment\n"
      "[First]\n"
      "a=1\n"
      "\n"
      "  ; indented comment\n"
      "b=2\n"
      "a=3\n"
      "[ Second ]\n"
      "c=4\n");
  ASSERT_TRUE(doc);
  // Keys ahead of the first header belong to a section without a name, which makes three sections
  // out of two headers.
  ASSERT_EQ(doc->sections().size(), 3u);
  EXPECT_FALSE(doc->sections()[0].name());
  // The line ended in `\r\n`; the carriage return must not stay in the value.
  EXPECT_EQ(doc->sections()[0].get("top"), "level");
  EXPECT_EQ(doc->sections()[1].name(), "First");
  EXPECT_EQ(doc->sections()[2].name(), "Second");

  const auto* first = doc->section("First");
  EXPECT_EQ(first->get("a"), "1") << "a repeated key answers with its first value";
  std::vector<std::string> keys;
  for (const auto& e : first->entries()) keys.push_back(e.is_comment() ? "#" : e.key);
  // Comments are entries in their own right and keep their place, while the blank line leaves
  // none. The repeated `a` is kept too, although a lookup stops at the first.
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "#", "b", "a"}));
}

TEST(IniRead, MalformedLinesAreErrors) {
  // In turn: a header without its closing bracket, a line without `=`, and an empty key.
  for (const char* text : {"[Desktop Entry\nk=v\n", "[s]\njust words\n", "[s]\n=value\n"})
    EXPECT_FALSE(ini::parse(text)) << text;
}

TEST(IniWrite, EscapesBackslashesAndControlCharacters) {
  // `;`, `=` and `#` are written bare, though the reader also accepts them behind a backslash.
  EXPECT_EQ(ini::escape("plain /path;x=y #z"), "plain /path;x=y #z");
  EXPECT_EQ(ini::escape("a\\b"), "a\\\\b");
  // The length of 6 carries the string past its embedded NUL. Control bytes without a short escape
  // become `\x` and two hex digits.
  EXPECT_EQ(ini::escape(std::string("\n\t\r\0\x01\x7f", 6)), "\\n\\t\\r\\0\\x01\\x7f");
  EXPECT_EQ(ini::escape("ünïcode"), "ünïcode");
}

TEST(IniWrite, WhatIsWrittenReadsBackTheSame) {
  ini::Document doc;
  // Each use of `s` comes before the next `append_section`, so the test does not rely on the
  // reference staying valid while sections are added.
  auto& s = doc.append_section("Desktop Entry");
  // Mixes quotes and backslashes with a newline, a tab and byte 0x02. Written raw, the newline
  // would split the entry into two lines.
  const std::string nasty = R"("/opt/a \"b\" \$c" %u)"
                            "\n\ttab\x02";
  s.append("Exec", nasty);
  s.append_comment("# kept");
  s.append("Name", "Vantle");
  doc.append_section("Other").append("k", "v");

  const auto text = ini::write(doc);
  EXPECT_EQ(text.find('\t'), std::string::npos);
  auto again = ini::parse(text);
  ASSERT_TRUE(again) << text;
  EXPECT_EQ(again->section("Desktop Entry")->get("Exec"), nasty);
  // Writing the parsed copy must give identical text, which also covers the comment, the entry
  // order and the second section.
  EXPECT_EQ(ini::write(*again), text);
}

TEST(IniWrite, EdgeSpacesAndWrappingQuotesSurviveARoundTrip) {
  // Reading trims a value and unwraps matching quotes; writing must keep both in the value.
  for (const std::string value : {" lead", "trail ", " ", "\"quoted\"", "'single'", "\"", "a \"b\""}) {
    // A lone quote has no partner to be unwrapped with, and `a "b"` has a quote at its end but not
    // at its start, so neither may lose a character.
    ini::Document doc;
    doc.append_section("S").append("k", value);
    const auto again = ini::parse(ini::write(doc));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->section("S")->get("k"), value) << ini::write(doc);
  }
}

TEST(IniWrite, LayoutIsSectionsSeparatedByABlankLine) {
  auto doc = ini::parse("lead=1\n[A]\n# note\nx=1\n\n\n[B]\ny=2\n");
  ASSERT_TRUE(doc);
  // The nameless section is written without a header, and the two blank lines before `[B]` shrink
  // to one.
  EXPECT_EQ(ini::write(*doc), "lead=1\n\n[A]\n# note\nx=1\n\n[B]\ny=2\n");
}

TEST(IniSection, RemoveTakesEveryOccurrenceAndAppendGoesLast) {
  auto doc = ini::parse("[s]\nMimeType=first\nExec=x\nMimeType=second\nName=n\n");
  ASSERT_TRUE(doc);
  auto* s = doc->section("s");
  EXPECT_EQ(s->remove("MimeType"), "first");
  // The first call returned the first value but dropped both entries; a leftover `second` would
  // show up here.
  EXPECT_EQ(s->remove("MimeType"), std::nullopt);
  s->append("MimeType", "new");
  EXPECT_EQ(ini::write(*doc), "[s]\nExec=x\nName=n\nMimeType=new\n");
}

TEST(IniFile, ReadAndWriteReportTheSystemError) {
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  auto missing = ini::read_file(dir / "absent.list");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory");

  // Writing does not create the missing parent directory `no`.
  auto into_missing_dir = ini::write_text_file(dir / "no" / "such.list", "x");
  ASSERT_FALSE(into_missing_dir);
  EXPECT_EQ(into_missing_dir.error().message, "No such file or directory");

  ASSERT_TRUE(ini::write_text_file(dir / "m.list", "[Default Applications]\nk=v\n"));
  auto read = ini::read_file(dir / "m.list");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->section("Default Applications")->get("k"), "v");

  { std::ofstream(dir / "bad.list") << "[broken\n"; }
  auto bad = ini::read_file(dir / "bad.list");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("line 1"), std::string::npos);

  // A FIFO in a desktop entry's place neither blocks the reading nor the writing.
  ASSERT_EQ(::mkfifo((dir / "fifo.desktop").c_str(), 0600), 0);
  // A plain blocking open of a FIFO for reading waits until a writer appears, so a regression here
  // could show as a hang instead of a failed check.
  auto fifo = ini::read_file(dir / "fifo.desktop");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message, "not a regular file");
  auto into_fifo = ini::write_text_file(dir / "fifo.desktop", "x");
  ASSERT_FALSE(into_fifo);
  // This is the text of ENXIO, which a non-blocking open for writing gives on a FIFO that has no
  // reader.
  EXPECT_EQ(into_fifo.error().message, "No such device or address");

  std::filesystem::remove_all(dir);
}

}  // namespace
