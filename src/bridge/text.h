#pragma once
// Small text helpers for what pages send: header names and URI paths.
#include <string>
#include <string_view>

namespace wick::bridge {

std::string ascii_lower(std::string_view text);
std::string_view trim(std::string_view text);

// The path of an absolute URI ("ipc://localhost/a%7Cb?x" -> "/a%7Cb"), without decoding.
std::string_view uri_path(std::string_view uri);

}  // namespace wick::bridge
