#pragma once
// Small text helpers for what pages send: header names, URI paths, JSON bodies.
#include "support/error.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace wick::bridge {

std::string ascii_lower(std::string_view text);
std::string_view trim(std::string_view text);

// The path of an absolute URI ("ipc://localhost/a%7Cb?x" -> "/a%7Cb"), without decoding.
std::string_view uri_path(std::string_view uri);

// Decodes %XX escapes; the result is valid UTF-8, invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

// Parses JSON text; the error is the reader's message. Values nest at most 128 levels.
support::Result<nlohmann::json> parse_json(std::string_view text);

}  // namespace wick::bridge
