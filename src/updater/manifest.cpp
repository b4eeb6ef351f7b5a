/*
 * Turns an endpoint's JSON into a Manifest and renders one for the log. read_manifest takes the
 * version, notes and date first, then chooses between the platform map and the flat form; the
 * helpers above it read single members. The first problem found ends the reading, so no partly
 * filled Manifest is returned.
 */
#include "updater/manifest.h"

#include "support/json_shape.h"

#include <fmt/format.h>

namespace updater {
namespace {

using json = nlohmann::json;

// The member's value, or nullptr when it is absent or null.
const json* optional_member(const json& object, std::string_view name) {
  const auto it = object.find(name);
  // The pointer leads into `object` and is valid only while that object lives unchanged.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// There are three outcomes: an error for a wrong type, an empty optional for an absent or null
// member, and the string itself.
support::Result<std::optional<std::string>> optional_string(const json& object, std::string_view name) {
  const json* value = optional_member(object, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) return support::fail(support::json_shape::invalid_type(*value, "a string"));
  return value->get<std::string>();
}

support::Result<support::url::Url> url_value(const json& value) {
  if (!value.is_string()) return support::fail(support::json_shape::invalid_type(value, "a URL string"));
  auto parsed = support::url::parse(value.get<std::string>());
  if (!parsed)
    return support::fail(
        fmt::format("invalid value: {}, expected {}", support::json_shape::describe(value), parsed.error().message));
  return std::move(*parsed);
}

support::Result<PlatformEntry> platform_entry(const json& value) {
  if (!value.is_object())
    return support::fail(support::json_shape::invalid_type(value, "struct ReleaseManifestPlatform"));
  // Uses find directly, unlike the optional members: a null "url" or "signature" counts as present
  // here and fails with "invalid type", not "missing field".
  const auto url = value.find("url");
  if (url == value.end()) return support::fail(support::json_shape::missing_field("url"));
  auto parsed = url_value(*url);
  if (!parsed) return support::error_of(parsed);
  const auto signature = value.find("signature");
  if (signature == value.end()) return support::fail(support::json_shape::missing_field("signature"));
  if (!signature->is_string()) return support::fail(support::json_shape::invalid_type(*signature, "a string"));
  return PlatformEntry{std::move(*parsed), signature->get<std::string>()};
}

support::Result<support::semver::Version> version_of(const json& object) {
  const auto version = object.find("version");
  const auto name = object.find("name");
  // Presence alone counts, so "version" next to a null "name" is still a duplicate.
  if (version != object.end() && name != object.end())
    return support::fail(support::json_shape::duplicate_field("version"));
  if (version == object.end() && name == object.end())
    return support::fail(support::json_shape::missing_field("version"));
  const json& value = version != object.end() ? *version : *name;
  if (!value.is_string()) return support::fail(support::json_shape::invalid_type(value, "a string"));
  // A view into the JSON string, so dropping the prefix copies nothing: "vv1.2.3" is parsed as
  // "1.2.3". A capital "V" stays and is left for the SemVer reader to judge.
  std::string_view text = value.get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  auto parsed = support::semver::parse(text);
  if (!parsed) return support::fail("invalid value for `version`: " + parsed.error().message);
  return std::move(*parsed);
}

}  // namespace

support::Result<Manifest> read_manifest(const json& value) {
  if (!value.is_object()) return support::fail(support::json_shape::invalid_type(value, "struct RemoteRelease"));
  Manifest manifest;

  auto version = version_of(value);
  if (!version) return support::error_of(version);
  manifest.version = std::move(*version);

  auto notes = optional_string(value, "notes");
  if (!notes) return support::error_of(notes);
  manifest.notes = std::move(*notes);

  auto date = optional_string(value, "pub_date");
  if (!date) return support::error_of(date);
  // `date` is a Result around an optional: the test above covers the error, this one whether a
  // date was given.
  if (*date) {
    auto parsed = support::rfc3339::parse(**date);
    if (!parsed) return support::fail("invalid value for `pub_date`: " + parsed.error().message);
    manifest.pub_date = *parsed;
  }

  // Once "platforms" is present and not null it decides the form: top-level "url" and "signature"
  // are not looked at, and an empty map still makes a platform manifest with no entries.
  if (const json* platforms = optional_member(value, "platforms")) {
    if (!platforms->is_object()) return support::fail(support::json_shape::invalid_type(*platforms, "a map"));
    Platforms entries;
    for (const auto& [key, entry] : platforms->items()) {
      auto read = platform_entry(entry);
      // One bad entry fails the whole manifest, even when it is for a different platform than this
      // machine's.
      if (!read) return support::error_of(read);
      entries.emplace(key, std::move(*read));
    }
    manifest.entries = std::move(entries);
    return manifest;
  }

  const json* url = optional_member(value, "url");
  if (!url) return support::fail(kFlatUrlMissing);
  auto parsed = url_value(*url);
  if (!parsed) return support::error_of(parsed);
  auto signature = optional_string(value, "signature");
  if (!signature) return support::error_of(signature);
  // An empty string passes this test; only an absent or null signature is reported as missing.
  if (!*signature) return support::fail(kFlatSignatureMissing);
  manifest.entries = PlatformEntry{std::move(*parsed), std::move(**signature)};
  return manifest;
}

// Signatures are left out and notes appear only as a byte count, so the line stays short whatever
// the notes hold. Doubled braces in the format strings print as single ones.
std::string Manifest::describe() const {
  std::string text = fmt::format("RemoteRelease {{ version: {}", version.to_string());
  if (notes) text += fmt::format(", notes: {} bytes", notes->size());
  if (pub_date) {
    auto rendered = support::rfc3339::format(*pub_date);
    text += fmt::format(", pub_date: {}", rendered ? *rendered : "?");
  }
  // get_if gives null for the platform form, so the else branch can take the map. Its entries come
  // out in key order, because Platforms is a sorted map.
  if (const auto* flat_entry = std::get_if<PlatformEntry>(&entries)) {
    text += fmt::format(", url: {} }}", flat_entry->url.href());
  } else {
    text += ", platforms: [";
    bool first = true;
    for (const auto& [key, entry] : std::get<Platforms>(entries)) {
      text += fmt::format("{}{} => {}", first ? "" : ", ", key, entry.url.href());
      first = false;
    }
    text += "] }";
  }
  return text;
}

}  // namespace updater
