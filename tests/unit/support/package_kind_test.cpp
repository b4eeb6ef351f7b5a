/*
 * Checks how a package marker string maps to a package kind, which kind this build reports, and
 * which word each kind has.
 */
#include "support/package_kind.h"

#include <gtest/gtest.h>

#include <string>

using support::PackageKind;

namespace {

const std::string kPrefix = "__VANTLE_PACKAGE_KIND__:";

TEST(PackageKind, TheWholeMarkerTextDecides) {
  struct Case {
    std::string marker;
    PackageKind kind;
  };
  // A valid marker is the 24-character prefix plus three capitals, 27 in all. The run of 27 `A`s
  // therefore has the right length and still must not match; case, a missing letter and an extra
  // letter count too.
  const Case cases[] = {
      {kPrefix + "DEB", PackageKind::deb},
      {kPrefix + "RPM", PackageKind::rpm},
      {kPrefix + "APP", PackageKind::appimage},
      {kPrefix + "MSI", PackageKind::msi},
      {kPrefix + "NSS", PackageKind::nsis},
      {kPrefix + "UNK", PackageKind::unknown},
      {kPrefix + "deb", PackageKind::unknown},
      {kPrefix + "DE", PackageKind::unknown},
      {kPrefix + "DEBX", PackageKind::unknown},
      {"__VANTLE_PACKAGE_KIND__-DEB", PackageKind::unknown},
      {"x_VANTLE_PACKAGE_KIND__:DEB", PackageKind::unknown},
      {std::string(27, 'A'), PackageKind::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(support::package_kind_of_marker(c.marker), c.kind) << c.marker;
}

TEST(PackageKind, TheBuildCarriesTheDebianValue) {
  // The expected kind is fixed, so a test binary built with another package kind fails here.
  EXPECT_EQ(support::installed_package_kind(), PackageKind::deb);
}

TEST(PackageKind, Words) {
  struct Case {
    PackageKind kind;
    std::string word;
    bool known;
  };
  const Case cases[] = {
      {PackageKind::deb, "deb", true},          {PackageKind::rpm, "rpm", true},
      {PackageKind::appimage, "appimage", true}, {PackageKind::msi, "msi", true},
      {PackageKind::nsis, "nsis", true},         {PackageKind::unknown, "unknown", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::package_kind_word(c.kind), c.word);
    // `unknown` has a word for display, but the lookup for known kinds returns nothing for it.
    EXPECT_EQ(support::known_package_kind_word(c.kind).has_value(), c.known) << c.word;
  }
}

}  // namespace
