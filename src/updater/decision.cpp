/*
 * Judges a parsed manifest by comparing versions and looking up a platform entry. The two
 * decisions are independent and keep no state, so a caller can learn that an entry is missing even
 * when the version is not wanted.
 */
#include "updater/decision.h"

#include "updater/log.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace updater {

bool should_offer(const support::semver::Version& current, const support::semver::Version& offered,
                  bool allow_downgrades) {
  // Running 2.0.0, a manifest with 1.9.0 is offered only when downgrades are allowed; 2.0.0 itself
  // is offered in neither case.
  return allow_downgrades ? offered != current : offered > current;
}

std::vector<std::string> fallback_platform_keys(support::PackageKind kind) {
  const std::string base = fmt::format("{}-{}", kOsWord, kArchWord);
  std::vector<std::string> keys;
  // The more specific key goes first, because select_entry takes the first match.
  if (const auto word = support::known_package_kind_word(kind)) keys.push_back(fmt::format("{}-{}", base, *word));
  keys.push_back(base);
  return keys;
}

support::Result<PlatformEntry> select_entry(const Manifest& manifest, const std::optional<std::string>& target,
                                            support::PackageKind kind) {
  // A flat manifest has a single entry, so a requested target is ignored here.
  if (const auto* flat = std::get_if<PlatformEntry>(&manifest.entries)) return *flat;
  const auto& platforms = std::get<Platforms>(manifest.entries);
  // An explicit target gets no fallback: if its key is absent, the lookup fails.
  const auto keys = target ? std::vector<std::string>{*target} : fallback_platform_keys(kind);
  for (const auto& key : keys) {
    log().debug("Searching for updater target '{}' in release data", key);
    if (const auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  if (target) return support::fail(fmt::format("the platform `{}` was not found in the response `platforms` object", *target));
  std::string list = "[";
  // Keys are quoted as JSON strings, giving for example ["linux-x86_64"].
  for (std::size_t i = 0; i < keys.size(); ++i)
    list += (i ? ", " : "") + nlohmann::json(keys[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  list += "]";
  return support::fail(fmt::format("None of the fallback platforms `{}` were found in the response `platforms` object", list));
}

}  // namespace updater
