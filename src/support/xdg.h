#pragma once
// Where the user's files live, after the XDG base-directory rules, and where this program is.
//
// Every file the app keeps goes through these, so that one rule places them all:
// - the configuration, data and cache directories are XDG_CONFIG_HOME, XDG_DATA_HOME and
//   XDG_CACHE_HOME when they are absolute paths; the rules say a relative one is to be
//   ignored, and then the directory is .config, .local/share or .cache below the home
//   directory;
// - the home directory is HOME when it is an absolute path, otherwise the home directory of
//   the user's entry in the password database. A relative HOME is not a usable base: files
//   would land below whatever directory the app happened to be started in, a different place
//   on each start. HOME is unset under some service managers and after `env -i`.
#include "support/error.h"

#include <filesystem>

namespace support::xdg {

// Each fails with "unknown path" when no home directory is known.
Result<std::filesystem::path> data_home();
Result<std::filesystem::path> config_home();
Result<std::filesystem::path> cache_home();
Result<std::filesystem::path> home_dir();
// The running executable, from /proc/self/exe; fails with the operating system's text.
Result<std::filesystem::path> executable_path();

}  // namespace support::xdg
