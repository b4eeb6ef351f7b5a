#pragma once
// The package-kind marker: a 27-byte ASCII text compiled into the program (for the app, its
// application library) that the packaging step overwrites in place
// (packaging/set-package-kind), so that one build serves every package format. It is a fixed 24-character prefix
// followed by three letters: "DEB", "RPM", "APP" (AppImage), "MSI" or "NSS" (Windows setup program). The build carries
// "DEB". Any other text means the kind is unknown.
#include <cstddef>
#include <optional>
#include <string_view>

namespace support {

enum class PackageKind { deb, rpm, appimage, msi, nsis, unknown };

inline constexpr std::size_t kPackageMarkerSize = 27;
inline constexpr std::size_t kPackageMarkerPrefixSize = 24;

// The kind this executable's marker names, read from the marker's bytes on every call
// (the bytes are volatile: the compiler cannot fold the comparison into a constant).
PackageKind installed_package_kind();

// The kind that a 27-byte marker text names (tests and the packaging step's checks).
PackageKind package_kind_of_marker(std::string_view marker);

// The word used in URLs and platform keys: "deb", "rpm", "appimage", "msi", "nsis", or
// "unknown".
std::string_view package_kind_word(PackageKind kind);

// The word, or nullopt for an unknown kind (the app group's "bundle_type" answer).
std::optional<std::string_view> known_package_kind_word(PackageKind kind);

}  // namespace support
