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

// JSON from outside (pages, the app's own files) nests at most this deep: copying or writing a
// value recurses once per level, and the text could otherwise have enough levels to exhaust
// the stack.
inline constexpr int kMaxJsonDepth = 128;

// Parses JSON text nesting at most kMaxJsonDepth levels; the error is the JSON reader's message.
Result<nlohmann::json> read_json(std::string_view text);
// Fails with "nested deeper than 128 levels" when `text`, valid JSON or not, opens more than
// kMaxJsonDepth arrays and objects at once (brackets inside strings do not count): the check
// for readers that parse on their own.
Result<> check_json_depth(std::string_view text);

// Compact JSON text of `value`, objects with their members in the value's own order;
// invalid UTF-8 in strings becomes U+FFFD.
std::string write_json(const nlohmann::json& value);
std::string write_json(const nlohmann::ordered_json& value);
void append_json(std::string& out, const nlohmann::json& value);
void append_json(std::string& out, const nlohmann::ordered_json& value);
// `text` as a JSON string (which is also a JavaScript string literal).
std::string write_json_string(std::string_view text);

}  // namespace support
