#pragma once
// The embedded content table: pages compiled into the program, stored Brotli-compressed.
// The built-in loading page under "/index.html" is its only entry.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace context {

// The decompressed content stored under `key`, or nothing when there is no such entry or
// its stored bytes do not decompress.
std::optional<std::string> lookup_content(std::string_view key);

// Decodes a complete Brotli stream; nothing for malformed or truncated input.
std::optional<std::string> decompress(std::span<const std::byte> compressed);

}  // namespace context
