/*
 * Finds the user's base directories, the home directory and the running executable's path. The
 * three base-directory functions share one helper, which asks for the home directory only when
 * their own variable gives no absolute path, so a usable variable works even where no home is
 * known. Nothing is cached: each call reads its source again.
 */
#include "support/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

namespace support::xdg {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails this test too, its first character being the terminator.
  if (!value || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> password_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r() returns 0 with a null result when the user has no entry, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      *found->pw_dir != '/')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

Result<std::filesystem::path> user_dir(const char* variable, const char* below_home) {
  if (auto dir = absolute_from_env(variable)) return *dir;
  auto home = home_dir();
  if (!home) return error_of(home);
  return *home / below_home;
}

}  // namespace

Result<std::filesystem::path> data_home() { return user_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> config_home() { return user_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> cache_home() { return user_dir("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> home_dir() {
  if (auto home = absolute_from_env("HOME")) return *home;
  if (auto home = password_database_home()) return *home;
  return fail("unknown path");
}

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
}

}  // namespace support::xdg
