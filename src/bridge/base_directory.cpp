/*
 * Turns a directory number into a path, or into an error where the system has none. The number
 * selects a source: the user-dirs settings, an XDG base directory, an environment variable, or the
 * place of the executable. Some numbers add the application's identifier or a fixed name below
 * that source. Errors travel as results, so a chain of joins passes the first one through
 * unchanged.
 */
#include "bridge/base_directory.h"

#include "support/xdg.h"

#include <glib.h>

#include <cstdlib>

namespace wick::bridge {
namespace {

using Path = support::Result<std::filesystem::path>;

// A directory of the user's user-dirs settings; one set to the home directory is switched off.
Path user_directory(GUserDirectory which) {
  const char* configured = g_get_user_special_dir(which);
  auto home = support::xdg::home_dir();
  // With the home directory at /home/u, a setting of /home/u fails while /home/u/Music is
  // returned. If the home directory is unknown, the comparison is skipped.
  if (configured == nullptr || (home && std::filesystem::path(configured) == *home))
    return support::fail("unknown path");
  return std::filesystem::path(configured);
}

// The name must be relative: joining an absolute one would replace the base.
Path below(Path base, std::string_view name) {
  if (!base) return base;
  return *base / name;
}

// An absolute path from the environment, else `fallback` below the home directory.
Path from_environment(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  // An empty or relative value counts as unset.
  if (value != nullptr && std::filesystem::path(value).is_absolute()) return std::filesystem::path(value);
  // An empty fallback means there is no default, as for the runtime directory.
  if (fallback.empty()) return support::fail("unknown path");
  return below(support::xdg::home_dir(), fallback);
}

Path resource_directory() {
  auto executable = support::xdg::executable_path();
  if (!executable) return executable;
  // Works on the text alone: /usr/bin/app with "../lib/x" would give /usr/lib/x.
  return (executable->parent_path() / WICK_RESOURCE_RELATIVE_DIR).lexically_normal();
}

}  // namespace

Path base_directory(std::uint32_t directory, std::string_view app_identifier) {
  switch (directory) {
    case 1:
      return user_directory(G_USER_DIRECTORY_MUSIC);
    case 2:
      return support::xdg::cache_home();
    case 3:
      return support::xdg::config_home();
    case 4:
    case 5:
      return support::xdg::data_home();
    case 6:
      return user_directory(G_USER_DIRECTORY_DOCUMENTS);
    case 7:
      return user_directory(G_USER_DIRECTORY_DOWNLOAD);
    case 8:
      return user_directory(G_USER_DIRECTORY_PICTURES);
    case 9:
      return user_directory(G_USER_DIRECTORY_PUBLIC_SHARE);
    case 10:
      return user_directory(G_USER_DIRECTORY_VIDEOS);
    case 11:
      return resource_directory();
    case 12:
      return std::filesystem::path(g_get_tmp_dir());
    case 13:
      return below(support::xdg::config_home(), app_identifier);
    case 14:
    case 15:
      return below(support::xdg::data_home(), app_identifier);
    case 16:
      return below(support::xdg::cache_home(), app_identifier);
    case 17:
      // With data home /d and identifier a.b this gives /d/a.b/logs.
      return below(below(support::xdg::data_home(), app_identifier), "logs");
    case 18:
      return user_directory(G_USER_DIRECTORY_DESKTOP);
    case 19:
      return from_environment("XDG_BIN_HOME", ".local/bin");
    case 20:
      return below(support::xdg::data_home(), "fonts");
    case 21:
      return support::xdg::home_dir();
    case 22:
      return from_environment("XDG_RUNTIME_DIR", "");
    case 23:
      return user_directory(G_USER_DIRECTORY_TEMPLATES);
    default:
      return support::fail("unknown path");
  }
}

}  // namespace wick::bridge
