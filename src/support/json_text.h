#pragma once
// JSON text to and from values, fast for the large strings that pages send (a megabyte of
// text in one string is common). Values and text are exactly those of nlohmann's parse and
// dump: the fast reader handles plain JSON and hands anything unusual (errors included) to
// nlohmann, whose messages pages see.
#include "support/error.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace support {

// Parses JSON text nesting at most 128 levels; the error is the JSON reader's message.
Result<nlohmann::json> read_json(std::string_view text);

// Compact JSON text of `value`, objects with their members in the value's own order;
// invalid UTF-8 in strings becomes U+FFFD.
std::string write_json(const nlohmann::json& value);
std::string write_json(const nlohmann::ordered_json& value);
void append_json(std::string& out, const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::ordered_json& value);
// `text` as a JSON string (which is also a JavaScript string literal).
std::string write_json_string(std::string_view text);

}  // namespace support
