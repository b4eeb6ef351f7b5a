/*
 * Turns the updater section of the configuration into a Settings value, or into the text of the
 * first problem met. read_settings goes through the keys in a fixed order: endpoints, flags,
 * windows, pubkey, and last the https rule, which needs both the endpoints and a flag. member
 * looks up a key under one or two spellings; flag and check_windows build on it. No state is kept
 * between calls.
 */
#include "updater/settings.h"

#include "support/json_shape.h"

#include <fmt/format.h>

#include <array>
#include <string_view>

namespace updater {
namespace {

using json = nlohmann::json;

// A member that may be spelled two ways: nullptr when absent, an error when both are given.
support::Result<const json*> member(const json& object, std::string_view name, std::string_view alias = {}) {
  const auto first = object.find(name);
  // Without an alias this lookup counts as not found, so the duplicate error cannot arise for keys
  // with a single spelling.
  const auto second = alias.empty() ? object.end() : object.find(alias);
  if (first != object.end() && second != object.end()) return support::fail(support::json_shape::duplicate_field(name));
  // The pointer leads into the caller's object, which must outlive its use.
  if (first != object.end()) return &*first;
  if (second != object.end()) return &*second;
  return nullptr;
}

// Reads one boolean key. A missing key gives the value of absent, but a null one is present and
// fails as not a boolean.
support::Result<bool> flag(const json& object, std::string_view name, std::string_view alias, bool absent) {
  auto value = member(object, name, alias);
  if (!value) return support::error_of(value);
  if (!*value) return absent;
  if (!(*value)->is_boolean()) return support::fail(support::json_shape::invalid_type(**value, "a boolean"));
  return (*value)->get<bool>();
}

// The Windows settings: {"installMode": "basicUi" | "quiet" | "passive", "installerArgs": [..]}.
support::Result<> check_windows(const json& windows) {
  if (!windows.is_object()) return support::fail(support::json_shape::invalid_type(windows, "struct WindowsConfig"));
  auto mode = member(windows, "installMode", "install-mode");
  if (!mode) return support::error_of(mode);
  if (*mode) {
    if (!(*mode)->is_string())
      return support::fail(support::json_shape::invalid_type(**mode, "enum WindowsUpdateInstallMode"));
    const auto text = (*mode)->get<std::string>();
    // The comparison is exact: "basicUi" passes, "basicui" is an unknown variant.
    if (text != "basicUi" && text != "quiet" && text != "passive")
      return support::fail(fmt::format("unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`", text));
  }
  auto args = member(windows, "installerArgs", "installer-args");
  if (!args) return support::error_of(args);
  if (*args) {
    if (!(*args)->is_array()) return support::fail(support::json_shape::invalid_type(**args, "a sequence"));
    // An empty array passes; otherwise the first entry that is not a string fails the section.
    for (const auto& arg : **args)
      if (!arg.is_string()) return support::fail(support::json_shape::invalid_type(arg, "a string"));
  }
  return {};
}

}  // namespace

support::Result<Settings> read_settings(const std::optional<nlohmann::json>& section) {
  const json value = section.value_or(json(nullptr));
  if (!value.is_object()) return support::fail(support::json_shape::invalid_type(value, "struct Config"));
  Settings settings;

  if (auto endpoints = member(value, "endpoints"); !endpoints) {
    return support::error_of(endpoints);
  } else if (*endpoints) {
    const json& list = **endpoints;
    if (!list.is_array()) return support::fail(support::json_shape::invalid_type(list, "a sequence"));
    for (const auto& entry : list) {
      if (!entry.is_string()) return support::fail(support::json_shape::invalid_type(entry, "a string"));
      auto parsed = support::url::parse(entry.get<std::string>());
      if (!parsed)
        return support::fail(fmt::format("invalid value: {}, expected {}", support::json_shape::describe(entry),
                                         parsed.error().message));
      settings.endpoints.push_back(std::move(*parsed));
    }
  }

  // One row of the flag table: the two spellings, the Settings member to fill, and the value for a
  // missing key.
  struct Flag {
    std::string_view name, alias;
    bool Settings::*field;
    bool absent = false;  // the value when the key is missing
  };
  // A new flag needs only a row here. dialog is the one row that sets the fourth value, so it is
  // true when missing and the others are false.
  static constexpr std::array<Flag, 5> kFlags = {{
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &Settings::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs", &Settings::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &Settings::dangerous_accept_invalid_hostnames},
      {"active", {}, &Settings::active},
      {"dialog", {}, &Settings::dialog, true},
  }};
  for (const auto& f : kFlags) {
    auto on = flag(value, f.name, f.alias, f.absent);
    if (!on) return support::error_of(on);
    settings.*f.field = *on;
  }

  // A null section counts as missing. Any other value must pass check_windows and is then kept
  // whole, including keys that check_windows does not look at.
  if (const auto windows = value.find("windows"); windows != value.end() && !windows->is_null()) {
    if (auto checked = check_windows(*windows); !checked) return support::error_of(checked);
    settings.windows = *windows;
  }

  // A missing key and a null one fail with different texts, missing field and invalid type. Only
  // the type is checked here; the key text is not decoded.
  const auto pubkey = value.find("pubkey");
  if (pubkey == value.end()) return support::fail(support::json_shape::missing_field("pubkey"));
  if (!pubkey->is_string()) return support::fail(support::json_shape::invalid_type(*pubkey, "a string"));
  settings.pubkey = pubkey->get<std::string>();

  // This has to follow the flag loop, since before it the flag still holds its default of false.
  // With the flag false, one http endpoint in a list of https ones fails the whole section.
  if (!settings.dangerous_insecure_transport_protocol)
    for (const auto& endpoint : settings.endpoints)
      if (endpoint.scheme() != "https") return support::fail(kInsecureEndpointError);
  return settings;
}

}  // namespace updater
