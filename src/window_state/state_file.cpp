/*
 * Converts the cache of window records to JSON text and back, and builds the path of the file that
 * holds it. Reading and writing both walk one constant table that pairs a JSON name with a pointer
 * to a record member, so the two directions agree on names and types. Text being read passes a
 * depth check, then a parse that watches for repeated members, then a record-by-record conversion;
 * the first failure ends it and no partial cache is returned.
 */
#include "window_state/state_file.h"

#include "support/json_text.h"
#include "support/xdg.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace window_state {
namespace {

using Member = std::variant<std::uint32_t WindowState::*, std::int32_t WindowState::*, bool WindowState::*>;

// The pointer's type also selects the check made on reading: boolean, signed or unsigned integer.
struct Field {
  std::string_view name;
  Member member;
};

// The record's members in the order they are written.
const std::array<Field, 10> kFields{{
    {"width", &WindowState::width},
    {"height", &WindowState::height},
    {"x", &WindowState::x},
    {"y", &WindowState::y},
    {"prev_x", &WindowState::prev_x},
    {"prev_y", &WindowState::prev_y},
    {"maximized", &WindowState::maximized},
    {"visible", &WindowState::visible},
    {"decorated", &WindowState::decorated},
    {"fullscreen", &WindowState::fullscreen},
}};

// Limits the duplicate check to known names, so an unknown member may be repeated.
bool is_field(std::string_view name) {
  for (const auto& field : kFields)
    if (field.name == name) return true;
  return false;
}

// Converts without rounding or truncating: a fraction, even 800.0, is refused as a wrong type, and
// a number outside Int as a wrong value.
template <class Int>
support::Result<Int> integer(std::string_view name, const nlohmann::json& value, std::string_view expected) {
  if (!value.is_number_integer())
    return support::fail(fmt::format("invalid type for `{}`: expected {}", name, expected));
  // The parser stores non-negative numbers as unsigned and negative ones as signed, so each is
  // compared in its own 64-bit type. For a 32-bit unsigned member, 4294967296 fails the first test
  // and -1 the lower bound of the second.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())
                        : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
                              value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<Int>::max());
  if (!fits)
    return support::fail(fmt::format("invalid value `{}` for `{}`: expected {}", value.dump(), name, expected));
  return static_cast<Int>(value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                                     : value.get<std::int64_t>());
}

support::Result<> read_member(WindowState& state, const Field& field, const nlohmann::json& value) {
  return std::visit(
      [&](auto member) -> support::Result<> {
        using T = std::remove_reference_t<decltype(state.*member)>;
        // No conversion between kinds: 1 is not taken for true.
        if constexpr (std::is_same_v<T, bool>) {
          if (!value.is_boolean())
            return support::fail(fmt::format("invalid type for `{}`: expected a boolean", field.name));
          state.*member = value.get<bool>();
        } else {
          auto number = integer<T>(field.name, value,
                                   std::is_signed_v<T> ? "a signed 32-bit integer" : "an unsigned 32-bit integer");
          if (!number) return support::error_of(number);
          state.*member = *number;
        }
        return {};
      },
      field.member);
}

support::Result<WindowState> read_record(std::string_view label, const nlohmann::json& record) {
  if (!record.is_object()) return support::fail(fmt::format("invalid type for `{}`: expected a window state", label));
  WindowState state;
  // Driven by the table rather than by the record's keys, so unknown members are passed over and
  // no default value stands in for a missing one.
  for (const auto& field : kFields) {
    auto value = record.find(field.name);
    if (value == record.end()) return support::fail(fmt::format("missing field `{}`", field.name));
    if (auto read = read_member(state, field, *value); !read) return support::error_of(read);
  }
  return state;
}

}  // namespace

support::Result<Cache> parse_state_file(std::string_view text) {
  if (auto depth = support::check_json_depth(text); !depth) return support::error_of(depth);
  // The JSON reader keeps the last of two equal keys; a record member given twice must be
  // caught while parsing, before that happens.
  std::optional<std::string> duplicate;
  // A stack: the last set belongs to the innermost open object.
  std::vector<std::set<std::string, std::less<>>> keys;  // one set per open object
  const nlohmann::json::parser_callback_t watch = [&](int depth, nlohmann::json::parse_event_t event,
                                                      nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) keys.emplace_back();
    if (event == Event::object_end && !keys.empty()) keys.pop_back();
    // The root's keys, the labels, come at depth 1 and a record's members at depth 2. In
    // {"main":{"width":1,"width":2}} the second "width" fails to insert and is reported; deeper
    // keys are ignored.
    if (event == Event::key && depth == 2 && !keys.empty() && !duplicate) {
      auto name = parsed.get<std::string>();
      if (is_field(name) && !keys.back().insert(name).second) duplicate = std::move(name);
    }
    // Returning false would drop the element from the document.
    return true;
  };
  // With exceptions off, a syntax error yields a discarded value, tested before anything else is
  // read from it.
  const auto document = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (document.is_discarded()) return support::fail("invalid JSON");
  if (duplicate) return support::fail(fmt::format("duplicate field `{}`", *duplicate));
  // Without this test an array would be walked too, with its indexes as labels.
  if (!document.is_object()) return support::fail("invalid type: expected a map of window states");

  Cache cache;
  for (const auto& [label, record] : document.items()) {
    auto state = read_record(label, record);
    if (!state) return support::error_of(state);
    cache.emplace(label, *state);
  }
  return cache;
}

support::Result<std::string> render_state_file(const Cache& cache) {
  // The ordered type keeps insertion order, hence the table's; the plain one would sort the
  // members by name.
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  for (const auto& [label, state] : cache) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (const auto& field : kFields)
      std::visit([&](auto member) { record[field.name] = state.*member; }, field.member);
    document[label] = std::move(record);
  }
  // dump throws on a string that is not valid UTF-8, which a label could be; callers get an error
  // instead.
  try {
    return document.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return support::fail(error.what());
  }
}

// Only joins the parts; the directory is created when a snapshot is written.
support::Result<std::filesystem::path> state_file_path(std::string_view identifier) {
  auto config_home = support::xdg::config_home();
  if (!config_home) return support::error_of(config_home);
  return *config_home / identifier / kFileName;
}

}  // namespace window_state
