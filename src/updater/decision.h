#pragma once
// What a read manifest means for this machine: whether its version is offered, and which of
// its entries fits.
#include "support/error.h"
#include "support/package_kind.h"
#include "support/semver.h"
#include "updater/manifest.h"

#include <optional>
#include <string>
#include <vector>

namespace updater {

inline constexpr std::string_view kOsWord = "linux";
inline constexpr std::string_view kArchWord = "x86_64";

// With `allow_downgrades`, any version that differs in any part (build metadata included);
// otherwise only a greater one (SemVer precedence, then build metadata as the tie-break).
bool should_offer(const support::semver::Version& current, const support::semver::Version& offered,
                  bool allow_downgrades);

// The platform keys searched without a target option: "linux-x86_64-<kind>" when the kind
// is known, then "linux-x86_64".
std::vector<std::string> fallback_platform_keys(support::PackageKind kind);

// The entry for this machine: the flat entry; or, in platform form, the `target` key alone
// when given ("the platform `{}` was not found in the response `platforms` object"), else
// the first present key of the fallback list ("None of the fallback platforms `[...]` were
// found in the response `platforms` object"). Logs each key before looking it up.
support::Result<PlatformEntry> select_entry(const Manifest& manifest, const std::optional<std::string>& target,
                                            support::PackageKind kind);

}  // namespace updater
