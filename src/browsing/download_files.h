#pragma once
// Where downloads are written: a partial file beside the final name while the bytes arrive,
// renamed when complete, never over an existing file.
#include "support/error.h"

#include <filesystem>
#include <string_view>

namespace browsing {

inline constexpr std::string_view kPartialSuffix = ".part";
// What the engine adds to a download's destination for the file it writes until the download
// is complete. It follows a link it finds under that name, so no partial file is made where
// one is there.
inline constexpr std::string_view kEngineSuffix = ".wkdownload";

// The user's download directory (the desktop's user-dirs setting), or ~/Downloads where
// that names none or names the home directory itself.
std::filesystem::path download_directory();

// The partial file of one download, made by this app. Its name was free when it was made
// (no file and no link of any kind, a dangling symbolic link included, there or under the
// engine's name beside it) and it was made exclusively, so the name is this download's
// alone. The engine writes the download beside it (kEngineSuffix) and renames its file over
// it when done.
class PartialFile {
 public:
  // Makes the first numbered `name` (sanitised) plus ".part" in `dir` that is free.
  static support::Result<PartialFile> create(const std::filesystem::path& dir, std::string_view name);

  const std::filesystem::path& path() const { return path_; }
  // Removes the file: a regular file only, never a link or anything else put in its place.
  void remove() const;

 private:
  explicit PartialFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

// Moves a complete partial file to the first numbered `name` in its directory that no file
// has, atomically and without ever replacing one; returns where it landed.
support::Result<std::filesystem::path> publish_download(const std::filesystem::path& partial, std::string_view name);

}  // namespace browsing
