#pragma once
// The update check: asks the endpoints in order for the manifest, decides whether
// its version is offered, and picks the entry for this machine.
//
// check() blocks the calling thread while it waits for the network: run it on the long-job
// pool, never on the UI thread. Checks are independent; several may run at once.
#include "support/error.h"
#include "support/http_client.h"
#include "support/package_kind.h"
#include "support/rfc3339.h"
#include "support/semver.h"
#include "support/url/url.h"
#include "updater/install/package_version.h"
#include "updater/settings.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace updater {

inline constexpr const char* kNoEndpointsError = "Updater does not have any endpoints set.";
inline constexpr const char* kNoValidReleaseError = "Could not fetch a valid release JSON from the remote";

// A manifest is a few KiB of JSON; an answer larger than this is not read on (the check
// fails), so a hostile or broken endpoint cannot make the process hold it.
inline constexpr std::size_t kMostManifestBytes = 1 << 20;

// The User-Agent of every updater request: one product token.
std::string user_agent();

// The HTTP client of every updater request (the check's and the download's): this
// User-Agent, the settings' TLS flags, the limit on each whole request, the proxy for every
// scheme (else the environment's), at most 10 redirects in a row.
support::http::Options client_options(const Settings& settings, std::optional<std::chrono::milliseconds> timeout,
                                      const std::optional<support::url::Url>& proxy);

// One check's options, already converted: header names and values checked, proxy parsed.
struct CheckOptions {
  std::vector<support::http::Header> headers;  // a later name (any case) replaces an earlier one
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<support::url::Url> proxy;
  std::optional<std::string> target;
  bool allow_downgrades = false;
};

// What the check knows of this program, fixed when the plugin is set up.
struct Installation {
  support::semver::Version current_version;
  support::PackageKind package_kind = support::PackageKind::unknown;
  // APPIMAGE's value, else this executable's canonical path, or the error that kept it from
  // being determined (the check fails with it).
  support::Result<std::filesystem::path> install_target = support::fail("not determined");
};

struct PendingUpdate {
  std::string current_version;  // rendered SemVer
  std::string version;          // rendered SemVer, no leading "v"
  std::optional<support::rfc3339::DateTime> date;
  std::optional<std::string> body;  // the manifest's notes
  nlohmann::json raw_manifest;
  support::url::Url download_url;
  std::string signature;
  std::string target;
  std::vector<support::http::Header> headers;  // the check's extra headers, no added Accept
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<support::url::Url> proxy;
  Settings settings;
  std::filesystem::path install_target;
  Offer offer;  // what the package must declare to be installed
};

// nullopt: no update.
support::Result<std::optional<PendingUpdate>> check(const Settings& settings, const Installation& installation,
                                                    const CheckOptions& options);

// The pieces of the check, for tests and tools.

// The version as "{{current_version}}" receives it: bytes 0x00-0x1F, 0x7F, above 0x7F and
// "+" percent-encoded with upper-case hex; everything else as is.
std::string encode_version(const support::semver::Version& version);

// The eight replacements of step 7, in order, on an endpoint's URL text.
std::string apply_template(std::string_view url_text, std::string_view version_text, std::string_view target,
                           std::string_view kind_word);

// Applies `extra` in order (a repeated name, in any case, replaces the earlier pair in
// place) and returns the result.
std::vector<support::http::Header> merge_headers(const std::vector<support::http::Header>& extra);

}  // namespace updater
