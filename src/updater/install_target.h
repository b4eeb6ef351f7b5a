#pragma once
// Where an update is installed, and the AppImage warning at start-up. Both read the
// environment ("APPIMAGE", "APPDIR", "TMPDIR") and /proc/self/exe once, when the plugin is
// set up; nothing here writes the environment.
#include "support/error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace updater {

struct ProcessFacts {
  std::optional<std::string> appimage;  // APPIMAGE, when set
  std::optional<std::string> appdir;    // APPDIR, when set
  support::Result<std::filesystem::path> executable = support::fail("not read");  // canonical
  std::string temp_dir;  // TMPDIR when set, else "/tmp"
};

// Reads the facts above from this process.
ProcessFacts read_process_facts();

// APPIMAGE's value as a path when it was set, otherwise the executable's path (or why it
// could not be determined).
support::Result<std::filesystem::path> install_target(const ProcessFacts& facts);

// True when APPIMAGE or APPDIR is set but the executable's path does not start with the
// temporary directory followed by "/.mount_" (an AppImage runs from such a mount). False
// when the executable's path is unknown.
bool appimage_variables_look_foreign(const ProcessFacts& facts);

inline constexpr const char* kAppImageWarning =
    "`APPDIR` or `APPIMAGE` environment variable found but this application was not detected as an AppImage; "
    "this might be a security issue.";

}  // namespace updater
