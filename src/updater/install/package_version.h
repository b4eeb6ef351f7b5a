#pragma once
// What a verified package says about its own version, and the rule that an update installs
// only as the version it was offered as. The signature covers a package's bytes, not the
// version the manifest names, so without this a server could offer "9.9.9" with an older
// release's genuine package and roll the user back to it.
#include "support/error.h"
#include "support/semver.h"
#include "updater/install/package_kind.h"

#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kNoVersion = "the package does not say which version it is";

// The version written in a Debian package's control file or an RPM package's header, as
// the package manager reads it.
support::Result<std::string> declared_version(PackageKind kind, std::string_view package);

// The SemVer version of a Debian or RPM version as the packaging step writes it: the
// pre-release part follows a "~" there (0.1.3~rc.1), build metadata keeps its "+".
support::Result<support::semver::Version> semver_of_package_version(std::string_view text);

struct Offer {
  support::semver::Version version;  // as the manifest offered it
  support::semver::Version running;  // this program's
  bool allow_downgrades = false;     // the check was asked to offer older versions too
};

// Passes when `declared`, the version a package says it is, is exactly the offered version
// and that version is newer than the running one (or only differs from it, when downgrades
// were allowed). The failure says why, for the user to read.
support::Result<void> check_version(std::string_view declared, const Offer& offer);

// Passes when the package (deb or rpm) declares exactly the offered version and that version
// is newer than the running one (or only differs from it, when downgrades were allowed).
// The failure says why, for the user to read.
support::Result<void> check_declared_version(PackageKind kind, std::string_view package, const Offer& offer);

}  // namespace updater
