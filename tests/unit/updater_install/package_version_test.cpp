// The version a package declares, and the rule that it must be the offered one and newer
// than the running one.
#include "updater/install/package_version.h"

#include "test_packages.h"

#include <gtest/gtest.h>

namespace {

using updater::PackageKind;
using updater_test::Compression;
using updater_test::deb_declaring;
using updater_test::deb_with_control;
using updater_test::rpm_declaring;

support::semver::Version v(std::string_view text) { return *support::semver::parse(text); }

TEST(PackageVersion, ReadsTheVersionFromEveryControlCompressionAndFromAnRpmHeader) {
  for (const auto compression : {Compression::none, Compression::gzip, Compression::xz, Compression::zstd}) {
    const auto read = updater::declared_version(PackageKind::deb, deb_declaring("1.2.3~rc.1", compression));
    EXPECT_EQ(read.value_or(read.error().message), "1.2.3~rc.1") << updater_test::control_member_name(compression);
  }
  // Field names in any case; a field of a later paragraph or a continuation line is not it.
  EXPECT_EQ(*updater::declared_version(
                PackageKind::deb, deb_with_control("Package: x\nDescription: a\n Version: 7.7.7\nversion:  2.0.0 \n")),
            "2.0.0");
  EXPECT_EQ(*updater::declared_version(PackageKind::rpm, rpm_declaring("0.1.2+5")), "0.1.2+5");
}

TEST(PackageVersion, APackageThatDoesNotSayItsVersionIsRefused) {
  const std::string deb = deb_declaring("1.0.0");
  const std::string rpm = rpm_declaring("1.0.0");
  const std::pair<PackageKind, std::string> cases[] = {
      {PackageKind::deb, deb_with_control("Package: x\n\nVersion: 1.0.0\n")},  // only in a second paragraph
      {PackageKind::deb, deb_with_control("Package: x\nVersion:\n")},
      {PackageKind::deb, "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n"},
      {PackageKind::deb, deb.substr(0, deb.size() / 2)},
      {PackageKind::rpm, rpm.substr(0, rpm.size() - 3)},  // the store ends inside the version
      {PackageKind::rpm, rpm.substr(0, 112)},             // no main header
      {PackageKind::rpm, std::string(200, '\xED')},
  };
  for (const auto& [kind, package] : cases) {
    auto read = updater::declared_version(kind, package);
    ASSERT_FALSE(read) << *read;
    EXPECT_EQ(read.error().message, "the package does not say which version it is");
  }
}

TEST(PackageVersion, InstallsOnlyTheOfferedVersionWhenItIsNewer) {
  struct Case {
    std::string declared;
    updater::Offer offer;
    std::string error;  // empty: installed
  };
  const Case cases[] = {
      {"9.9.9", {v("9.9.9"), v("0.1.2"), false}, ""},
      {"0.1.3~rc.1", {v("0.1.3-rc.1"), v("0.1.2"), false}, ""},
      {"0.1.2+1", {v("0.1.2+1"), v("0.1.2"), false}, ""},
      // An older release's genuine package offered as a newer version.
      {"0.1.0", {v("9.9.9"), v("0.1.2"), false}, "the package is version 0.1.0, not the offered 9.9.9"},
      {"9.9.9+1", {v("9.9.9"), v("0.1.2"), false}, "the package is version 9.9.9+1, not the offered 9.9.9"},
      {"1:9.9.9", {v("9.9.9"), v("0.1.2"), false}, "the package is version 1:9.9.9, not the offered 9.9.9"},
      {"0.1.2", {v("0.1.2"), v("0.1.2"), false}, "version 0.1.2 is not newer than the running 0.1.2"},
      {"0.1.1", {v("0.1.1"), v("0.1.2"), false}, "version 0.1.1 is not newer than the running 0.1.2"},
      // A check that allowed downgrades offers older versions, never the running one.
      {"0.1.1", {v("0.1.1"), v("0.1.2"), true}, ""},
      {"0.1.2", {v("0.1.2"), v("0.1.2"), true}, "version 0.1.2 is the one running"},
  };
  for (const auto& c : cases) {
    for (const auto kind : {PackageKind::deb, PackageKind::rpm}) {
      const auto package = kind == PackageKind::deb ? deb_declaring(c.declared) : rpm_declaring(c.declared);
      auto checked = updater::check_declared_version(kind, package, c.offer);
      EXPECT_EQ(checked ? "" : checked.error().message, c.error) << c.declared;
    }
  }
}

}  // namespace
