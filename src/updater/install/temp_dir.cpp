/*
 * Creates owner-only directories and deletes them through TempDir's destructor. A TempDir with an
 * empty path owns nothing; moving from one and keep() both rely on that.
 */
#include "updater/install/temp_dir.h"

#include "support/random.h"
#include "support/xdg.h"
#include "updater/install/file_io.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>

namespace updater {
namespace {

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kAlphabet[support::random::u32() % kAlphabet.size()];
  return suffix;
}

}  // namespace

support::Result<TempDir> TempDir::create(const std::filesystem::path& base, std::string_view prefix) {
  auto path = base / (std::string(prefix) + random_suffix());
  // mkdir fails if the name exists in any form, even as a dangling link. That failure is returned
  // and no second suffix is tried.
  if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(os_error(errno));
  // Ownership starts before chmod, so a failure there removes the new directory again.
  TempDir dir(std::move(path));
  // The umask may have taken bits away; owner-only is what the directory must be.
  if (::chmod(dir.path().c_str(), 0700) != 0) return std::unexpected(os_error(errno));
  return dir;
}

// Emptying the source's path keeps its destructor from deleting the directory that now belongs to
// this object.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

// The directory held until now moves into `other` and is removed when that object is destroyed.
TempDir& TempDir::operator=(TempDir&& other) noexcept {
  std::swap(path_, other.path_);
  return *this;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::filesystem::path> temp_bases(const std::filesystem::path& install_target) {
  std::vector<std::filesystem::path> bases;
  const char* tmpdir = std::getenv("TMPDIR");
  bases.emplace_back(tmpdir && *tmpdir ? tmpdir : "/tmp");
  if (auto cache = support::xdg::cache_home()) bases.push_back(std::move(*cache));
  // A bare file name has no parent path and adds no base.
  if (install_target.has_parent_path()) bases.push_back(install_target.parent_path());
  return bases;
}

}  // namespace updater
