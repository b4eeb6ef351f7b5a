#pragma once
// What travels between a page and the core. Pages send JSON (read into nlohmann::json, whose
// objects are sorted maps) or raw bytes; the core answers with JSON whose objects keep their
// members in the order they were written (wick::Json) or with raw bytes.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <variant>
#include <vector>

namespace wick {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;

// A call's body as the page sent it.
using Body = std::variant<nlohmann::json, Bytes>;
// An answer or a channel message for a page.
using Payload = std::variant<Json, Bytes>;

}  // namespace wick
