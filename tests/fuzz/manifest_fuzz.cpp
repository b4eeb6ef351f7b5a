// Arbitrary bytes, read as JSON, never crash the manifest reader or the platform-key
// resolution; a manifest that reads resolves to an entry or to one of the two texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "updater/decision.h"
#include "updater/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  const auto manifest = updater::read_manifest(value);
  if (!manifest) {
    if (manifest.error().message.empty()) std::abort();
    return 0;
  }
  (void)manifest->describe();
  const auto current = support::semver::parse("0.1.2");
  (void)updater::should_offer(*current, manifest->version, false);
  for (const auto kind : {support::PackageKind::deb, support::PackageKind::unknown}) {
    const auto entry = updater::select_entry(*manifest, std::nullopt, kind);
    if (!entry && !entry.error().message.starts_with("None of the fallback platforms")) std::abort();
  }
  const auto targeted = updater::select_entry(*manifest, std::string("custom"), support::PackageKind::deb);
  if (!targeted && !targeted.error().message.starts_with("the platform `custom`")) std::abort();
  return 0;
}
