#pragma once
// The update manifest an endpoint serves, read from its JSON value:
//   {"version": "v1.2.3", "notes": "...", "pub_date": "2024-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
// or the flat form with top-level "url" and "signature" and no "platforms".
#include "support/error.h"
#include "support/rfc3339.h"
#include "support/semver.h"
#include "support/url/url.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace updater {

struct PlatformEntry {
  support::url::Url url;
  std::string signature;
};

using Platforms = std::map<std::string, PlatformEntry, std::less<>>;

struct Manifest {
  support::semver::Version version;  // without the leading "v"s
  std::optional<std::string> notes;
  std::optional<support::rfc3339::DateTime> pub_date;
  // Flat form (one entry for every machine) or platform form (entries by platform key).
  std::variant<PlatformEntry, Platforms> entries;

  bool flat() const { return std::holds_alternative<PlatformEntry>(entries); }
  // One line for the log: version, date, notes length and the entries' keys.
  std::string describe() const;
};

inline constexpr const char* kFlatUrlMissing = "the `url` field was not set on the updater response";
inline constexpr const char* kFlatSignatureMissing = "the `signature` field was not set on the updater response";

// Reads a manifest. Members: "version" (or "name"; both is "duplicate field `version`";
// neither is "missing field `version`"), any number of leading lower-case "v"s removed, the
// rest strict SemVer ("invalid value for `version`: " + the SemVer reader's text); "notes"
// (string); "pub_date" (RFC 3339, "invalid value for `pub_date`: " + the date reader's
// text); "platforms" (map of {"url", "signature"} entries, both required in each); flat
// "url" and "signature" when "platforms" is absent or null (kFlatUrlMissing,
// kFlatSignatureMissing). A null optional member counts as absent; others are ignored.
support::Result<Manifest> read_manifest(const nlohmann::json& value);

}  // namespace updater
