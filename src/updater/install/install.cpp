/*
 * Picks the installer by package kind: deb and rpm go to install_system_package, and every other
 * kind is handled as an AppImage without a further check.
 */
#include "updater/install/install.h"

#include "updater/install/appimage.h"
#include "updater/install/system_package.h"

namespace updater {

support::Result<void> install(PackageKind kind, std::string_view package, const std::filesystem::path& install_target,
                              const Offer& offer) {
  if (kind == PackageKind::deb || kind == PackageKind::rpm)
    return install_system_package(kind, package, install_target, offer);
  return replace_appimage(package, install_target, offer);
}

}  // namespace updater
