#pragma once
// Where the user's files live, after the XDG base-directory rules, and where this program is.
#include "support/error.h"

#include <filesystem>

namespace support::xdg {

// XDG_DATA_HOME when it is an absolute path, otherwise $HOME/.local/share. Fails with
// "unknown path" when neither gives an absolute path.
Result<std::filesystem::path> data_home();
// XDG_CONFIG_HOME when it is an absolute path, otherwise $HOME/.config; fails likewise.
Result<std::filesystem::path> config_home();
// XDG_CACHE_HOME when it is an absolute path, otherwise $HOME/.cache; fails likewise.
Result<std::filesystem::path> cache_home();
// HOME when it is set and not empty, otherwise the home directory of the user's entry in the
// password database; fails with "unknown path" when neither gives one.
Result<std::filesystem::path> home_dir();
// The running executable, from /proc/self/exe; fails with the operating system's text.
Result<std::filesystem::path> executable_path();

}  // namespace support::xdg
