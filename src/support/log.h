#pragma once
// Leveled logging by target. No sink is installed by default, so every line is dropped;
// VANTLE_LOG=<level> (trace, debug, info, warn, error) adds a standard-error sink.
#include <spdlog/logger.h>

#include <string_view>

namespace support::log {

inline constexpr std::string_view kLibTarget = "vantle_desktop_lib";

// The logger for a target, created on first use and shared afterwards. Thread-safe.
spdlog::logger& target(std::string_view name);

// The application's own target, `vantle_desktop_lib`.
inline spdlog::logger& lib() { return target(kLibTarget); }

// Reads VANTLE_LOG once at start-up and adds the standard-error sink when it names a level.
void init_from_environment();

}  // namespace support::log
