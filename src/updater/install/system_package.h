#pragma once
// Installing a Debian or RPM package with the system package installer.
#include "support/error.h"
#include "updater/install/package_kind.h"
#include "updater/install/package_version.h"

#include <filesystem>
#include <string_view>

namespace updater {

inline constexpr std::string_view kInvalidPackage = "invalid updater binary format";
inline constexpr std::string_view kNoTempDir = "failed to create temporary directory";

// Whether `package` looks like a package of `kind` (deb or rpm) from its first bytes.
bool looks_like(PackageKind kind, std::string_view package);

// `kind` is deb or rpm. The package is checked (its format, then the version it declares
// against `offer`), written to a private temporary directory and handed to the installer
// with administrator rights; the directory is gone afterwards.
support::Result<void> install_system_package(PackageKind kind, std::string_view package,
                                             const std::filesystem::path& install_target, const Offer& offer);

}  // namespace updater
