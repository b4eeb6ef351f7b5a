/*
 * Builds the texts for JSON that does not have the expected shape; invalid_type puts describe's
 * wording for the value found into its message.
 */
#include "updater/json_shape.h"

#include <fmt/format.h>

namespace updater::json_shape {

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_integer:
    // Both integer kinds are printed by dump, so a large unsigned number is not squeezed into a
    // signed type.
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    // dump adds the quotes and escapes. With the replace handler, invalid UTF-8 becomes a
    // replacement character; the default handler would throw while an error is being reported.
    case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  // For the number 5 where a string is needed, this gives "invalid type: integer `5`, expected a
  // string".
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

}  // namespace updater::json_shape
