#pragma once
// How the running copy was packaged, which decides how an update is installed: the kind the
// package-kind marker names. Debian and RPM packages go through the system package
// installer; every other kind is treated as an AppImage whose file is replaced.
#include "support/package_kind.h"

namespace updater {

using support::PackageKind;

}  // namespace updater
