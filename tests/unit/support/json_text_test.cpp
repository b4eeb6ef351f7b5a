// The fast JSON reader and writer give exactly nlohmann's values, text and messages.
#include "support/json_text.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace support {
namespace {

TEST(JsonText, ReadsWhatNlohmannReads) {
  // The long integers sit on both sides of the 64-bit limits: 18446744073709551615 still fits an
  // unsigned integer, and one more has to become a floating-point number. The object repeats `b`,
  // so the choice between its two values is compared as well, and the last case starts with a byte
  // order mark.
  const std::string cases[] = {
      "null",
      "true",
      " false ",
      "0",
      "-0",
      "12",
      "-12",
      "1.5",
      "-1e3",
      "2E-2",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e-400",
      R"("plain")",
      R"("esc \" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00")",
      "\"h\xC3\xA9 \xF0\x9F\x98\x80\"",
      R"({"b":1,"a":[1,{"c":null}],"b":2})",
      "[]",
      "{}",
      " [ 1 , 2 ] ",
      "\xEF\xBB\xBF[1]",
  };
  for (const auto& text : cases) {
    auto fast = support::read_json(text);
    ASSERT_TRUE(fast) << text << ": " << fast.error().message;
    const auto expected = nlohmann::json::parse(text);
    EXPECT_EQ(*fast, expected) << text;
    // Equality in nlohmann converts between number kinds, so an integer 12 equals 12.0; the type
    // has to be compared separately.
    EXPECT_EQ(fast->type(), expected.type()) << text;
  }
}

TEST(JsonText, FailuresCarryTheReadersMessage) {
  // Columns count from 1 and point at the offending byte: in `01` the zero is already a whole
  // number, so the error is at column 2. With 129 open brackets the last one is refused, at column
  // 129.
  const std::pair<std::string, std::string> cases[] = {
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"[1,]",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
       "literal"},
      {"01",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected number literal; expected end of "
       "input"},
      {"1e400", "number overflow parsing '1e400'"},
      {R"("\ud800")",
       "parse error at line 1, column 8: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
       "must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
      {"\"\xFF\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
       "last read: '\"\xFF'"},
      {std::string(129, '['), "parse error at line 1, column 129: nesting deeper than 128 levels"},
  };
  for (const auto& [text, message] : cases) {
    auto value = support::read_json(text);
    ASSERT_FALSE(value) << text;
    EXPECT_EQ(value.error().message, message) << text;
  }
}

TEST(JsonText, WritesWhatNlohmannWrites) {
  const nlohmann::json cases[] = {
      nullptr,
      true,
      0,
      -5,
      18446744073709551615ull,
      1.5,
      1e300,
      0.1,
      "quote \" backslash \\ controls \b\f\n\r\t\x01\x1f del \x7f",
      "h\xC3\xA9 \xF0\x9F\x98\x80",
      nlohmann::json::parse(R"({"b":[1,{"x":"y"}],"a":{},"c":[]})"),
  };
  // The library's own `dump()` supplies the expected text, so number formatting and escapes need
  // no table here.
  for (const auto& value : cases) EXPECT_EQ(support::write_json(value), value.dump()) << value.dump();
  EXPECT_EQ(support::write_json_string("a\"b"), R"("a\"b")");
}

TEST(JsonText, OrderedObjectsKeepTheirMemberOrder) {
  // A plain `nlohmann::json` would sort the members to body, date, version; the ordered type keeps
  // insertion order, in the nested object as well.
  const nlohmann::ordered_json value{{"version", "2"}, {"date", nullptr}, {"body", {{"z", 1}, {"a", 2}}}};
  EXPECT_EQ(support::write_json(value), R"({"version":"2","date":null,"body":{"z":1,"a":2}})");
}

TEST(JsonText, InvalidUtf8IsRepairedThenEscaped) {
  // The shared UTF-8 repair decides the replacement characters; what follows is still escaped.
  const std::string broken("a\xFF\n\xE2\x82\"");
  // `dump()` throws on invalid UTF-8 by default, so the expected side is repaired first. The bytes
  // E2 82 start a three-byte character that the quote cuts short; the quote must survive as a
  // character and be escaped.
  EXPECT_EQ(support::write_json(nlohmann::json(broken)), nlohmann::json(support::valid_utf8(broken)).dump());
}

}  // namespace
}  // namespace support
