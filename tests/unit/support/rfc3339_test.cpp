/*
 * Checks reading, writing and converting RFC 3339 timestamps. Valid texts are parsed, compared
 * field by field and formatted again; invalid ones must name the component that failed. Offsets
 * are kept in minutes next to the local time, and they come into play when a time is turned into
 * Unix seconds.
 */
#include "support/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

using support::rfc3339::DateTime;
using support::rfc3339::format;
namespace rfc3339 = support::rfc3339;

namespace {

TEST(Rfc3339, ReadsValidForms) {
  struct Case {
    std::string text;
    DateTime expected;
    std::string rendered;
  };
  // Fields are year to second, then nanoseconds, then the offset in minutes: `-05:30` is -(5 * 60
  // + 30) = -330, and `+23:59` is 1439. The rendered text may differ from the input: `t` and `z`
  // become capitals, `-00:00` becomes `Z`, and thirteen fractional digits come back as nine.
  // Second 60 is stored as 59.999999999, and is accepted at 15:59 with `-08:00` because that is
  // 23:59 in UTC.
  const Case cases[] = {
      {"2024-05-01T12:30:00Z", {2024, 5, 1, 12, 30, 0, 0, 0}, "2024-05-01T12:30:00Z"},
      {"2024-05-01t12:30:00z", {2024, 5, 1, 12, 30, 0, 0, 0}, "2024-05-01T12:30:00Z"},
      {"2024-05-01T12:30:00.25+02:00", {2024, 5, 1, 12, 30, 0, 250'000'000, 120}, "2024-05-01T12:30:00.25+02:00"},
      {"2024-05-01T12:30:00-05:30", {2024, 5, 1, 12, 30, 0, 0, -330}, "2024-05-01T12:30:00-05:30"},
      {"2024-05-01T12:30:00-00:00", {2024, 5, 1, 12, 30, 0, 0, 0}, "2024-05-01T12:30:00Z"},
      {"2024-02-29T00:00:00Z", {2024, 2, 29, 0, 0, 0, 0, 0}, "2024-02-29T00:00:00Z"},
      {"2000-02-29T23:59:59.123456789Z", {2000, 2, 29, 23, 59, 59, 123'456'789, 0}, "2000-02-29T23:59:59.123456789Z"},
      {"2020-01-01T00:00:00.1234567891234Z", {2020, 1, 1, 0, 0, 0, 123'456'789, 0}, "2020-01-01T00:00:00.123456789Z"},
      {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0, 0, 0, 0}, "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59+23:59", {9999, 12, 31, 23, 59, 59, 0, 1439}, "9999-12-31T23:59:59+23:59"},
      // A leap second at the end of the UTC day.
      {"2016-12-31T23:59:60Z", {2016, 12, 31, 23, 59, 59, 999'999'999, 0}, "2016-12-31T23:59:59.999999999Z"},
      {"2016-12-31T15:59:60-08:00",
       {2016, 12, 31, 15, 59, 59, 999'999'999, -480},
       "2016-12-31T15:59:59.999999999-08:00"},
  };
  for (const auto& c : cases) {
    auto t = rfc3339::parse(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(*t, c.expected) << c.text;
    auto rendered = format(*t);
    ASSERT_TRUE(rendered) << c.text;
    EXPECT_EQ(*rendered, c.rendered);
  }
}

TEST(Rfc3339, RejectsInvalidFormsWithTheirText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Two kinds of failure are kept apart: text of the wrong shape "could not be parsed", while a
  // well-formed number beyond its limit "is out of range". So `5` for a month fails as text but
  // `13` by range. Second 60 is refused at 12:30 UTC, where no leap second can fall. A missing
  // colon, as in `+0200`, counts as a missing separator.
  const Case cases[] = {
      {"", "the 'year' component could not be parsed"},
      {"2024-05-01", "the 'separator' component could not be parsed"},
      {"2024-05-01T12:30:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01 12:30:00Z", "the 'separator' component could not be parsed"},
      {"24-05-01T12:30:00Z", "the 'year' component could not be parsed"},
      {"2024-5-01T12:30:00Z", "the 'month' component could not be parsed"},
      {"2024-13-01T12:30:00Z", "the 'month' component is out of range"},
      {"2024-00-01T12:30:00Z", "the 'month' component is out of range"},
      {"2023-02-29T12:30:00Z", "the 'day' component is out of range"},
      {"2024-04-31T12:30:00Z", "the 'day' component is out of range"},
      {"2024-05-01T24:00:00Z", "the 'hour' component is out of range"},
      {"2024-05-01T12:60:00Z", "the 'minute' component is out of range"},
      {"2024-05-01T12:30:61Z", "the 'second' component is out of range"},
      {"2024-05-01T12:30:60Z", "the 'second' component is out of range"},
      {"2024-05-01T12:30:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-05-01T12:30:00+0200", "the 'separator' component could not be parsed"},
      {"2024-05-01T12:30:00+24:00", "the 'offset hour' component is out of range"},
      {"2024-05-01T12:30:00+02:60", "the 'offset minute' component is out of range"},
      {"2024-05-01T12:30:00Z ", "unexpected trailing characters; the end of input was expected"},
      {" 2024-05-01T12:30:00Z", "the 'year' component could not be parsed"},
      {"2024-05-01T12:30Z", "the 'separator' component could not be parsed"},
  };
  for (const auto& c : cases) {
    auto t = rfc3339::parse(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().message, c.message) << c.text;
  }
}

TEST(Rfc3339, UnixSecondsHonourTheOffset) {
  EXPECT_EQ(rfc3339::parse("1970-01-01T00:00:00Z")->unix_seconds(), 0);
  // 02:00 at two hours ahead of UTC is midnight UTC, so the offset is subtracted.
  EXPECT_EQ(rfc3339::parse("1970-01-01T02:00:00+02:00")->unix_seconds(), 0);
  // 19844 days of 86400 seconds, plus 45000 seconds for 12:30.
  EXPECT_EQ(rfc3339::parse("2024-05-01T12:30:00Z")->unix_seconds(), 1714566600);
  // Times before 1970 count downwards from zero.
  EXPECT_EQ(rfc3339::parse("1969-12-31T23:59:59Z")->unix_seconds(), -1);
}

TEST(Rfc3339, FormatRefusesWhatRfc3339CannotSay) {
  // A year of 10000 needs five digits, and the format has room for four.
  EXPECT_FALSE(format(DateTime{.year = 10000}));
  // 2024 is a leap year, but its February still ends on the 29th.
  EXPECT_FALSE(format(DateTime{.year = 2024, .month = 2, .day = 30}));
  // 1440 is one minute past the largest offset that parsing accepts, `+23:59`.
  EXPECT_FALSE(format(DateTime{.year = 2024, .offset_minutes = 24 * 60}));
}

}  // namespace
