"""Builds vantle-desktop's packages (.deb, .rpm, AppDir and AppImage) from a release build,
and the checked update manifest of a release. The entry points are packaging/make-packages
and packaging/write-manifest; scripts/package and scripts/release run them."""
