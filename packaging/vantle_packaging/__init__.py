"""Builds vantle-desktop's packages (.deb, .rpm, AppDir/AppImage) from a release build, and
the signed update manifest of a release. The entry points are packaging/make-packages,
packaging/write-manifest and packaging/check-release; scripts/package and scripts/release
run them."""
