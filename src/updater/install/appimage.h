#pragma once
// Replacing an AppImage file with a new version: the package is either a gzip-compressed
// tar archive holding the AppImage, or the AppImage file itself.
#include "support/error.h"
#include "updater/install/package_version.h"

#include <filesystem>
#include <string_view>

namespace updater {

inline constexpr std::string_view kNoSameDeviceTempDir =
    "temp directory is not on the same mount point as the AppImage";
inline constexpr std::string_view kNoAppImageInArchive = "binary for the current target not found in the archive";

// The new file is completed in a temporary directory on the target's file system and then
// renamed over the target, so the target is never a partly written file. The old file is
// kept as a backup until the new one is in place and put back on any failure. A new AppImage
// that does not say it is the offered version, or is not newer, is refused before the old
// one is touched.
support::Result<void> replace_appimage(std::string_view package, const std::filesystem::path& install_target,
                                       const Offer& offer);

}  // namespace updater
