#pragma once
// The window-state file: a JSON object from window label to record. The reader is strict about
// records (every member present once, with the right type and range; one bad record rejects
// the file, and so does nesting deeper than the JSON limit) and skips members it does not
// know. The writer lays the text out with two-space indentation, record members in a fixed
// order and no final newline.
#include "support/error.h"
#include "window_state/record.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace window_state {

inline constexpr std::string_view kFileName = ".window-state.json";

support::Result<Cache> parse_state_file(std::string_view text);
support::Result<std::string> render_state_file(const Cache& cache);

// <user configuration directory>/<identifier>/.window-state.json (support::xdg::config_home).
// Fails with "unknown path" when no home directory is known.
support::Result<std::filesystem::path> state_file_path(std::string_view identifier);

}  // namespace window_state
