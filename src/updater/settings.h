#pragma once
// The updater settings: the "updater" section of the configuration record, read when the
// plugin is set up. A section that does not read fails start-up with its text.
#include "support/error.h"
#include "support/url/url.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace updater {

inline constexpr const char* kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";

struct Settings {
  std::vector<support::url::Url> endpoints;  // tried in order
  std::string pubkey;                        // Base64 minisign public key the downloads are verified against
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  // Settings for Windows: checked when present, not used on Linux.
  std::optional<nlohmann::json> windows;
  // Whether the app asks for updates by itself, and whether it tells the user of an offer
  // (else it only logs it).
  bool active = false;
  bool dialog = true;
};

// Reads the section. Keys: "endpoints" (array of URL strings, default empty), "pubkey"
// (string, required), the three flags each under its camelCase or kebab-case name (boolean,
// default false), "windows" (object, optional), "active" (boolean, default false), "dialog"
// (boolean, default true); any other key is ignored. Texts:
// "missing field `pubkey`", "duplicate field `dangerousAcceptInvalidCerts`", "invalid type:
// ..., expected ...", "invalid value: string \"x\", expected <URL parser message>", and
// kInsecureEndpointError for an endpoint whose scheme is not "https" while the
// insecure-transport flag is false. An absent section reads as null, which is not a map.
support::Result<Settings> read_settings(const std::optional<nlohmann::json>& section);

}  // namespace updater
