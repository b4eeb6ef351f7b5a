#pragma once
// Where downloads are written: a partial file beside the final name while the bytes arrive,
// renamed when complete, never over an existing file.
#include "support/error.h"

#include <filesystem>
#include <set>
#include <string_view>

namespace browsing {

inline constexpr std::string_view kPartialSuffix = ".part";

// The user's download directory (the desktop's user-dirs setting), or ~/Downloads where
// that names none or names the home directory itself.
std::filesystem::path download_directory();

// The partial file for a download named `name` (sanitised) in `dir`: the first numbered
// name plus ".part" that no file has and no running download holds (`held`).
std::filesystem::path partial_path_for(const std::filesystem::path& dir, std::string_view name,
                                       const std::set<std::filesystem::path>& held);

// Moves a complete partial file to the first numbered `name` in its directory that no file
// has, atomically and without ever replacing one; returns where it landed.
support::Result<std::filesystem::path> publish_download(const std::filesystem::path& partial, std::string_view name);

}  // namespace browsing
