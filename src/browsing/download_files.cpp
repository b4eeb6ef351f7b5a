#include "browsing/download_files.h"

#include "browsing/download_names.h"
#include "support/xdg.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace browsing {
namespace {

// How far numbering goes before a download gives up on a directory full of its namesakes.
constexpr unsigned kMaxNumber = 9999;

// Renames without replacing; falls back to link + unlink where the file system has no
// no-replace rename. Either fails with EEXIST when `to` exists.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::filesystem::path download_directory() {
  const auto home = support::xdg::home_dir();
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && (!home || std::filesystem::path(configured) != *home)) return configured;
  return home ? *home / "Downloads" : std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::filesystem::path partial_path_for(const std::filesystem::path& dir, std::string_view name,
                                       const std::set<std::filesystem::path>& held) {
  std::error_code ignored;
  for (unsigned n = 0;; ++n) {
    auto candidate = dir / fmt::format("{}{}", numbered_name(name, n), kPartialSuffix);
    if (n == kMaxNumber || (!held.contains(candidate) && !std::filesystem::exists(candidate, ignored)))
      return candidate;
  }
}

support::Result<std::filesystem::path> publish_download(const std::filesystem::path& partial, std::string_view name) {
  const auto dir = partial.parent_path();
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    auto target = dir / numbered_name(name, n);
    const int error = rename_no_replace(partial, target);
    if (error == 0) return target;
    if (error != EEXIST) return support::fail(std::system_category().message(error));
  }
  return support::fail(fmt::format("no free name for {} in {}", name, dir.string()));
}

}  // namespace browsing
