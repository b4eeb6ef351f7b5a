/*
 * Checks two decisions without any network: whether a version is offered to the installed one, and
 * which manifest entry serves this machine. Version texts are parsed by v(), and
 * platform_manifest() turns a list of keys into a manifest through the real reader. Each entry's
 * signature equals its key, so the result of the selection tells which key won. The expected keys
 * are those of Linux on x86_64, with the package kind tried first and the plain key second.
 */
#include "updater/decision.h"

#include "fakes/log_capture.h"
#include "updater/log.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using support::PackageKind;

namespace {

// For texts known to be valid: the parse result is dereferenced unchecked.
support::semver::Version v(const std::string& text) { return *support::semver::parse(text); }

TEST(Decision, OfferedAgainstTheCurrentVersion) {
  struct Case {
    std::string offered;
    bool allow_downgrades;
    bool expected;
  };
  // Without downgrades the offer must be greater than 0.1.2, with them it only has to differ. So
  // 0.1.1 changes from no to yes, while 0.1.2 stays no. A pre-release sorts below its own release,
  // which puts 0.1.2-beta.1 under the current version and 0.1.3-beta.1 above it.
  const Case cases[] = {
      {"0.1.3", false, true},        {"0.1.2", false, false},        {"0.1.2+1", false, true},
      {"0.1.3-beta.1", false, true}, {"0.1.2-beta.1", false, false}, {"0.1.1", false, false},
      {"0.1.1", true, true},         {"0.1.2", true, false},         {"0.1.2+1", true, true},
      {"0.1.2-beta.1", true, true},  {"1.0.0", true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(updater::should_offer(v("0.1.2"), v(c.offered), c.allow_downgrades), c.expected)
        << c.offered << (c.allow_downgrades ? " (downgrades allowed)" : "");
  // Equality includes the build metadata: the same +1 on both sides is no update, but +2 against
  // +1 is.
  EXPECT_FALSE(updater::should_offer(v("0.1.2+1"), v("0.1.2+1"), true));
  EXPECT_TRUE(updater::should_offer(v("0.1.2+1"), v("0.1.2+2"), true));
}

// The top-level url and signature are decoys: if the selection fell back to them, the signature
// would read "flat". The list of platforms starts as an empty object, so no keys at all still
// gives the platform form; a null would be read as the flat form.
updater::Manifest platform_manifest(const std::vector<const char*>& keys) {
  json platforms = json::object();
  for (const char* key : keys) platforms[key] = {{"url", std::string("https://dl.example/") + key}, {"signature", key}};
  return *updater::read_manifest(json{{"version", "0.2.0"}, {"url", "https://dl.example/flat"}, {"signature", "flat"},
                                      {"platforms", platforms}});
}

TEST(PlatformKeys, FallbackListWithThePackageKind) {
  EXPECT_EQ(updater::fallback_platform_keys(PackageKind::deb),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(updater::fallback_platform_keys(PackageKind::appimage),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  // The kind is appended as it is, even one that does not belong to Linux.
  EXPECT_EQ(updater::fallback_platform_keys(PackageKind::nsis),
            (std::vector<std::string>{"linux-x86_64-nsis", "linux-x86_64"}));
  // An unknown kind adds no key of its own, so the plain key is the whole list.
  EXPECT_EQ(updater::fallback_platform_keys(PackageKind::unknown), (std::vector<std::string>{"linux-x86_64"}));
}

TEST(PlatformKeys, Resolution) {
  struct Case {
    const char* name;
    std::vector<const char*> keys;
    std::optional<std::string> target;
    PackageKind kind;
    std::string expected;  // the chosen entry's signature, or the error text
    // Says which side of the result `expected` is compared with.
    bool ok;
  };
  // Without a target the fallback keys are tried in order, so linux-x86_64-deb wins over
  // linux-x86_64 wherever it stands in the list. A given target is the only key tried: `custom`
  // fails even though both usual keys are there. An entry named linux-x86_64-unknown is passed
  // over, since an unknown kind forms no such key.
  const Case cases[] = {
      {"kind key first", {"linux-x86_64", "linux-x86_64-deb"}, std::nullopt, PackageKind::deb, "linux-x86_64-deb", true},
      {"plain key alone", {"linux-x86_64"}, std::nullopt, PackageKind::deb, "linux-x86_64", true},
      {"rpm kind", {"linux-x86_64-deb", "linux-x86_64-rpm"}, std::nullopt, PackageKind::rpm, "linux-x86_64-rpm", true},
      {"unknown kind skips kind keys", {"linux-x86_64-unknown", "linux-x86_64"}, std::nullopt, PackageKind::unknown,
       "linux-x86_64", true},
      {"none found", {"darwin-aarch64", "windows-x86_64"}, std::nullopt, PackageKind::deb,
       "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object",
       false},
      {"none found, unknown kind", {}, std::nullopt, PackageKind::unknown,
       "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object", false},
      {"target given", {"custom", "linux-x86_64"}, "custom", PackageKind::deb, "custom", true},
      {"target given and missing", {"linux-x86_64", "linux-x86_64-deb"}, "custom", PackageKind::deb,
       "the platform `custom` was not found in the response `platforms` object", false},
      {"keys are case-sensitive", {"Linux-x86_64"}, std::nullopt, PackageKind::unknown,
       "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object", false},
  };
  for (const auto& c : cases) {
    auto entry = updater::select_entry(platform_manifest(c.keys), c.target, c.kind);
    // Stops before the next line, which reads the entry or the error depending on `ok`.
    ASSERT_EQ(entry.has_value(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? entry->signature : entry.error().message, c.expected) << c.name;
  }
}

// A flat manifest has one entry and no keys to match, so even a target that names no platform gets
// that entry.
TEST(PlatformKeys, FlatFormServesEveryMachine) {
  auto flat = *updater::read_manifest(json{{"version", "0.2.0"}, {"url", "https://dl.example/f"}, {"signature", "f"}});
  for (const auto& target : {std::optional<std::string>(), std::optional<std::string>("custom")}) {
    auto entry = updater::select_entry(flat, target, PackageKind::unknown);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->signature, "f");
  }
}

TEST(PlatformKeys, EachKeyIsLoggedBeforeItIsLookedUp) {
  fakes::LogCapture log(updater::kLogTarget);
  (void)updater::select_entry(platform_manifest({"linux-x86_64"}), std::nullopt, PackageKind::deb);
  // The deb key is missing from the manifest and is logged all the same, which shows the order of
  // the search and that a miss leaves a trace.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug Searching for updater target 'linux-x86_64-deb' in release data",
                             "debug Searching for updater target 'linux-x86_64' in release data",
                         }));
}

}  // namespace
