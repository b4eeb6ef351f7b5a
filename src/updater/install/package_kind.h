#pragma once
// How the running copy was packaged, which decides how an update is installed. Debian and
// RPM packages go through the system package installer; every other kind is treated as an
// AppImage whose file is replaced.
namespace updater {

enum class PackageKind { deb, rpm, appimage, msi, nsis, unknown };

}  // namespace updater
