/*
 * Converts RFC 3339 text to a DateTime and back, and a DateTime to Unix seconds. Parsing is one
 * forward pass: Reader takes the components in order through digits and literal, which share one
 * position, and the first malformed or out-of-range component ends it with an error. Formatting
 * checks the fields again, since a DateTime can also be filled in by hand.
 */
#include "support/rfc3339.h"

#include <fmt/format.h>

namespace support::rfc3339 {
namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must already be known to lie in 1..12; both callers test it
// first.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

std::unexpected<Error> unparsable(std::string_view component) {
  return fail(fmt::format("the '{}' component could not be parsed", component));
}
std::unexpected<Error> out_of_range(std::string_view component) {
  return fail(fmt::format("the '{}' component is out of range", component));
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<DateTime> date_time() {
    DateTime t;
    if (!digits(4, t.year)) return unparsable("year");
    if (!literal('-')) return unparsable("separator");
    if (!digits(2, t.month)) return unparsable("month");
    if (t.month < 1 || t.month > 12) return out_of_range("month");
    if (!literal('-')) return unparsable("separator");
    if (!digits(2, t.day)) return unparsable("day");
    if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return out_of_range("day");
    if (!literal('T') && !literal('t')) return unparsable("separator");
    if (!digits(2, t.hour)) return unparsable("hour");
    if (t.hour > 23) return out_of_range("hour");
    if (!literal(':')) return unparsable("separator");
    if (!digits(2, t.minute)) return unparsable("minute");
    if (t.minute > 59) return out_of_range("minute");
    if (!literal(':')) return unparsable("separator");
    if (!digits(2, t.second)) return unparsable("second");
    if (t.second > 60) return out_of_range("second");
    if (literal('.')) {
      std::size_t count = 0;
      std::uint32_t nanos = 0;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
        // Digits past the ninth are read but dropped, so the fraction is truncated, not rounded,
        // and nanos stays below 10^9.
        if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
        ++count;
        ++pos_;
      }
      if (count == 0) return unparsable("subsecond");
      // Scales a short fraction to nanoseconds: ".25" gives 25 with count 2, and seven
      // multiplications make it 250000000.
      for (std::size_t i = count; i < 9; ++i) nanos *= 10;
      t.nanosecond = nanos;
    }
    if (literal('Z') || literal('z')) {
      t.offset_minutes = 0;
    } else {
      int sign = 0;
      if (literal('+'))
        sign = 1;
      else if (literal('-'))
        sign = -1;
      else
        return unparsable("offset hour");
      int hours = 0, minutes = 0;
      if (!digits(2, hours)) return unparsable("offset hour");
      if (hours > 23) return out_of_range("offset hour");
      if (!literal(':')) return unparsable("separator");
      if (!digits(2, minutes)) return unparsable("offset minute");
      if (minutes > 59) return out_of_range("offset minute");
      t.offset_minutes = sign * (hours * 60 + minutes);
    }
    if (pos_ != text_.size()) return fail("unexpected trailing characters; the end of input was expected");
    // Needs the offset, so it comes last: 01:59:60+02:00 is minute 119 - 120 = -1, which wraps to
    // 1439, or 23:59 UTC, and is accepted.
    if (t.second == 60) {
      // Only the last second of a UTC day can be a leap second.
      const int utc_minute = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
      if (utc_minute != 23 * 60 + 59) return out_of_range("second");
      t.second = 59;
      t.nanosecond = 999'999'999;
    }
    return t;
  }

 private:
  // Takes exactly `count` digits; on failure neither pos_ nor `out` changes. The subtraction
  // cannot wrap because pos_ never passes the end.
  bool digits(int count, int& out) {
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(count);
    out = value;
    return true;
  }

  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end of its year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Rounds towards minus infinity: plain division would put year -1 in era 0 and make yoe
  // negative.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days from 1 March to the month n months later: 31 for April
  // (n = 1), 306 for January (n = 10).
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 gives era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t DateTime::unix_seconds() const {
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds_of_day = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  // Local time east of UTC is ahead of it, so the offset is taken off: 12:30+02:00 counts as 10:30
  // UTC.
  return days * 86400 + seconds_of_day - static_cast<std::int64_t>(offset_minutes) * 60;
}

Result<DateTime> parse(std::string_view text) { return Reader(text).date_time(); }

Result<std::string> format(const DateTime& t) {
  if (t.year < 0 || t.year > 9999) return fail("the year cannot be represented in RFC 3339");
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 || t.nanosecond > 999'999'999)
    return fail("the date-time is not valid");
  if (t.offset_minutes <= -24 * 60 || t.offset_minutes >= 24 * 60)
    return fail("the offset cannot be represented in RFC 3339");
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
  if (t.nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", t.nanosecond);
    // The fraction is not zero, so there is a digit to stop at: "250000000" becomes "25".
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  if (t.offset_minutes == 0) {
    text += 'Z';
  } else {
    // Split without its sign, as / and % would each carry it: -90 becomes "-01:30".
    const int magnitude = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    text += fmt::format("{}{:02}:{:02}", t.offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return text;
}

}  // namespace support::rfc3339
