#include "support/package_kind.h"

#include <array>

// The only copy of the prefix in the program's data: the packaging step looks for it and
// patches the three letters after it. Read through volatile accesses only, so the compiler
// can neither fold its value nor drop it.
// NOLINTBEGIN(readability-identifier-naming): a C symbol the packaging step finds by name
extern "C" {
extern const volatile char vantle_package_kind_marker[support::kPackageMarkerSize + 1];
[[gnu::used]] const volatile char vantle_package_kind_marker[support::kPackageMarkerSize + 1] =
    "__VANTLE_PACKAGE_KIND__:DEB";
}
// NOLINTEND(readability-identifier-naming)

namespace support {
namespace {

// The prefix the marker is compared with, stored back to front and read through volatile
// accesses, so that no forward copy of it can appear in the program for the packaging step
// to find by mistake.
const volatile char kPrefixReversed[kPackageMarkerPrefixSize + 1] = ":__DNIK_EGAKCAP_ELTNAV__";

struct Kind {
  std::array<char, 3> letters;
  PackageKind kind;
};
constexpr Kind kKinds[] = {
    {{'D', 'E', 'B'}, PackageKind::deb}, {{'R', 'P', 'M'}, PackageKind::rpm},  {{'A', 'P', 'P'}, PackageKind::appimage},
    {{'M', 'S', 'I'}, PackageKind::msi}, {{'N', 'S', 'S'}, PackageKind::nsis},
};

}  // namespace

PackageKind package_kind_of_marker(std::string_view marker) {
  if (marker.size() != kPackageMarkerSize) return PackageKind::unknown;
  for (std::size_t i = 0; i < kPackageMarkerPrefixSize; ++i)
    if (marker[i] != kPrefixReversed[kPackageMarkerPrefixSize - 1 - i]) return PackageKind::unknown;
  for (const auto& k : kKinds)
    if (marker[24] == k.letters[0] && marker[25] == k.letters[1] && marker[26] == k.letters[2]) return k.kind;
  return PackageKind::unknown;
}

PackageKind installed_package_kind() {
  std::array<char, kPackageMarkerSize> copy{};
  for (std::size_t i = 0; i < kPackageMarkerSize; ++i) copy[i] = vantle_package_kind_marker[i];  // volatile reads
  return package_kind_of_marker(std::string_view(copy.data(), copy.size()));
}

std::string_view package_kind_word(PackageKind kind) { return known_package_kind_word(kind).value_or("unknown"); }

std::optional<std::string_view> known_package_kind_word(PackageKind kind) {
  switch (kind) {
    case PackageKind::deb:
      return "deb";
    case PackageKind::rpm:
      return "rpm";
    case PackageKind::appimage:
      return "appimage";
    case PackageKind::msi:
      return "msi";
    case PackageKind::nsis:
      return "nsis";
    case PackageKind::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace support
