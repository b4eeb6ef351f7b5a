#pragma once
// Leveled logging by target. No sink is installed by default, so every line is dropped;
// VANTLE_LOG=<level> (trace, debug, info, warn, error) adds a standard-error sink.
#include <spdlog/logger.h>

#include <string>
#include <string_view>

namespace support::log {

inline constexpr std::string_view kLibTarget = "vantle_desktop_lib";

// The logger for a target, created on first use and shared afterwards. Thread-safe.
spdlog::logger& target(std::string_view name);

// The application's own target, `vantle_desktop_lib`.
inline spdlog::logger& lib() { return target(kLibTarget); }

// Outside input (what a page sent: keys, command names, URLs) cut to fit one log line: at
// most kExcerptBytes of it as valid UTF-8, and a marker with the full size when longer.
inline constexpr std::size_t kExcerptBytes = 256;
std::string excerpt(std::string_view text);

// Reads VANTLE_LOG once at start-up and adds the standard-error sink when it names a level.
void init_from_environment();

}  // namespace support::log
