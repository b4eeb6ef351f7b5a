#pragma once
// Installing a verified update package in place of the installed copy of the application.
// The running process keeps its version; the next start runs the new one.
#include "support/error.h"
#include "updater/install/package_kind.h"
#include "updater/install/package_version.h"

#include <filesystem>
#include <string_view>

namespace updater {

// Debian and RPM packages go to the system package installer, once they declare the offered
// version (package_version.h); any other kind replaces the AppImage at `install_target`.
// Blocks until done, including any password prompt.
support::Result<void> install(PackageKind kind, std::string_view package, const std::filesystem::path& install_target,
                              const Offer& offer);

}  // namespace updater
