"""The settings of one build (BUILD/packaging/package.json, written by CMake) and the
package versions derived from its SemVer version."""
import json
import os
import time
from dataclasses import dataclass

PACKAGE_NAME = "vantle-desktop"
PRIVATE_LIBDIR = "usr/lib/vantle-desktop"
APP_LIBRARY = f"{PRIVATE_LIBDIR}/libvantle-desktop-app.so"


class PackagingError(Exception):
    """A failure with a message for the maker; the entry points print it and exit 1."""


@dataclass(frozen=True)
class BuildInfo:
    version: str
    identifier: str
    maker: str
    contact: str
    description: str
    long_description: str
    web_origin: str
    product_name: str

    @property
    def maintainer(self):
        return f"{self.maker} <{self.contact}>"

    @property
    def package_version(self):
        return package_version(self.version)

    @property
    def deb_name(self):
        return f"{PACKAGE_NAME}_{self.package_version}_amd64.deb"

    @property
    def rpm_name(self):
        return f"{PACKAGE_NAME}-{self.package_version}-1.x86_64.rpm"

    @property
    def appimage_name(self):
        # No package manager orders AppImages: the name keeps the SemVer version.
        return f"{self.product_name}-{self.version}-x86_64.AppImage"


def read_build_info(build_dir):
    path = os.path.join(build_dir, "packaging", "package.json")
    try:
        with open(path, encoding="utf-8") as f:
            fields = json.load(f)
    except FileNotFoundError:
        raise PackagingError(f"{path} is missing: {build_dir} is not a configured vantle-desktop build") from None
    return BuildInfo(**fields)


def package_version(semver):
    """The Debian and RPM version of a SemVer version: the pre-release part follows a "~",
    which both package managers sort before the release (0.1.3~rc.1 < 0.1.3), and build
    metadata stays after its "+" (0.1.2+1 > 0.1.2, as the updater orders them)."""
    core, has_build, build = semver.partition("+")
    core, has_pre, pre = core.partition("-")
    if "-" in pre or "-" in build:
        # Debian reads a hyphen as the start of its own revision, RPM allows none.
        raise PackagingError(f"version {semver}: a hyphen inside the pre-release or build part "
                             "has no equivalent in Debian and RPM versions")
    return core + (f"~{pre}" if has_pre else "") + (f"+{build}" if has_build else "")


def release_timestamp():
    """Seconds since the epoch of this release: SOURCE_DATE_EPOCH when set (scripts/release
    sets it once, so every date in a release agrees), otherwise now."""
    return int(os.environ.get("SOURCE_DATE_EPOCH") or time.time())
