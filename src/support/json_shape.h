#pragma once
// Texts for JSON values of the wrong shape, shared by every reader of JSON from outside
// (command arguments, settings, manifests): "invalid type: integer `5`, expected a string",
// "missing field `pubkey`", ...
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace support::json_shape {

// How a value shows in an "invalid type" text: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const nlohmann::json& value);

std::string invalid_type(const nlohmann::json& value, std::string_view expected);
std::string invalid_value(const nlohmann::json& value, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

}  // namespace support::json_shape
