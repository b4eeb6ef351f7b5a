#pragma once
// Private working directories for an installation, removed with everything in them when the
// installation ends, whatever its outcome.
#include "support/error.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace updater {

class TempDir {
 public:
  // Creates base/<prefix><six random letters or digits>, owner-only; creation is exclusive,
  // so an existing directory or link of that name is never taken over.
  static support::Result<TempDir> create(const std::filesystem::path& base, std::string_view prefix);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Leaves the directory in place when it is destroyed, for something that must survive.
  void keep() { path_.clear(); }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Where temporary directories are tried, in order: the system temporary directory, the
// user's cache directory, and the directory that holds the installed copy. One that cannot
// be determined is left out.
std::vector<std::filesystem::path> temp_bases(const std::filesystem::path& install_target);

}  // namespace updater
