#include "browsing/download_files.h"

#include "browsing/download_names.h"
#include "support/fd.h"
#include "support/log.h"
#include "support/xdg.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

support::Result<PartialFile> PartialFile::create(const std::filesystem::path& dir, std::string_view name) {
  for (unsigned n = 0; n <= kMaxNumber; ++n) {
    auto candidate = dir / fmt::format("{}{}", numbered_name(name, n), kPartialSuffix);
    if (struct stat beside{}; ::lstat(fmt::format("{}{}", candidate.string(), kEngineSuffix).c_str(), &beside) == 0)
      continue;
    // O_EXCL fails on any name that exists, a symbolic link too, and never follows one.
    support::Fd file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file) return PartialFile(std::move(candidate));
    if (errno != EEXIST)
      return support::fail(fmt::format("{}: {}", candidate.string(), std::system_category().message(errno)));
  }
  return support::fail(fmt::format("no free name for {} in {}", name, dir.string()));
}

void PartialFile::remove() const {
  struct stat now {};
  if (::lstat(path_.c_str(), &now) != 0) return;
  if (!S_ISREG(now.st_mode)) {
    support::log::lib().warn("left {} alone: it is no longer a partial file", path_.string());
    return;
  }
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
    support::log::lib().warn("could not remove the partial download {}: {}", path_.string(), std::strerror(errno));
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
