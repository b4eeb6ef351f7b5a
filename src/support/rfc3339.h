#pragma once
// RFC 3339 date-times ("2024-05-01T12:30:00Z", "2024-05-01t12:30:00.25+02:00"): a full date,
// "T" or "t", a full time with optional fraction, and an offset ("Z", "z" or +hh:mm/-hh:mm),
// which is required.
#include "support/error.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace support::rfc3339 {

struct DateTime {
  int year = 0;  // 0..9999
  int month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC; -1439..1439

  bool operator==(const DateTime&) const = default;

  // Seconds since 1970-01-01T00:00:00Z (negative before), without the fraction.
  std::int64_t unix_seconds() const;
};

// Parses `text` as a whole. A leap second (":60") is accepted only at the end of a UTC day
// and reads as 23:59:59.999999999 there. Failure messages name the component, e.g.
// "the 'month' component could not be parsed" or "the 'day' component is out of range".
Result<DateTime> parse(std::string_view text);

// Renders the date-time in RFC 3339 form, keeping its offset ("Z" for a zero offset) and
// giving the fraction with as many digits as it needs (none when it is zero).
Result<std::string> format(const DateTime& value);

}  // namespace support::rfc3339
