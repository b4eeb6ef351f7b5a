/*
 * Builds the one-line error texts for JSON of an unexpected shape. The type and value messages
 * both pass the value through describe, so a given value reads the same in either, while the two
 * field messages only quote a name.
 */
#include "support/json_shape.h"

#include "support/json_text.h"

#include <cmath>

#include <fmt/format.h>

namespace support::json_shape {

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    // The parser stores 5 as unsigned and -5 as signed, so each case reads the type held and large
    // values keep their sign.
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case nlohmann::json::value_t::number_float: {
      const double n = value.get<double>();
      // Whole numbers keep a decimal point, so 1.0 does not read as the integer 1.
      if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e16)
        return fmt::format("floating point `{:.1f}`", n);
      // Fractions, infinities, NaN and magnitudes from 1e16 up take fmt's shortest form, so 1.5
      // stays `1.5`.
      return fmt::format("floating point `{}`", n);
    }
    case nlohmann::json::value_t::string:
      // Going through the JSON writer quotes and escapes the text, so a line feed shows as \n.
      return "string " + write_json(value);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string invalid_value(const nlohmann::json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe(value), expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

}  // namespace support::json_shape
