/*
 * Turns the preferences' JSON text into values and back. Text that is nested too deep, is not JSON
 * or is not a map is refused whole; after that each known member is checked by itself, and a bad
 * one keeps its default and leaves a reason in `dropped`. Reading and writing share the names from
 * media_kind_name, so changing one loses the answers saved under it.
 */
#include "browsing/preferences.h"

#include "browsing/zoom_levels.h"
#include "support/json_shape.h"
#include "support/json_text.h"
#include "support/xdg.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <array>

namespace browsing {
namespace {

// The kinds looked up when reading. A kind missing here would still be written by
// render_preferences but not read back.
constexpr std::array kKinds{MediaKind::camera, MediaKind::microphone, MediaKind::screen};

std::string dropping(std::string_view name, std::string reason) { return fmt::format("`{}`: {}", name, reason); }

void read_media(const nlohmann::json& media, PreferencesRead& read) {
  if (!media.is_object()) {
    read.dropped.push_back(dropping("media", support::json_shape::invalid_type(media, "a map")));
    return;
  }
  for (MediaKind kind : kKinds) {
    const auto name = std::string(media_kind_name(kind));
    auto it = media.find(name);
    // No entry is made for an absent kind, which keeps "not asked yet" distinct from a refusal
    // stored as false.
    if (it == media.end()) continue;
    if (it->is_boolean())
      read.preferences.media[kind] = it->get<bool>();
    else
      read.dropped.push_back(dropping("media." + name, support::json_shape::invalid_type(*it, "a boolean")));
  }
}

void read_zoom(const nlohmann::json& zoom, PreferencesRead& read) {
  // Whole numbers pass too: 2 is read as 2.0.
  if (!zoom.is_number()) {
    read.dropped.push_back(dropping("zoom", support::json_shape::invalid_type(zoom, "a number")));
    return;
  }
  const auto value = zoom.get<double>();
  // Both bounds are accepted, and the negated form would also refuse a NaN, for which every
  // comparison is false.
  if (!(value >= kMinZoom && value <= kMaxZoom)) {
    read.dropped.push_back(dropping("zoom", support::json_shape::invalid_value(zoom, "a zoom from 0.5 to 3")));
    return;
  }
  read.preferences.zoom = value;
}

}  // namespace

std::string_view media_kind_name(MediaKind kind) {
  switch (kind) {
    case MediaKind::camera:
      return "camera";
    case MediaKind::microphone:
      return "microphone";
    case MediaKind::screen:
      return "screen";
  }
  return "";
}

support::Result<PreferencesRead> parse_preferences(std::string_view text) {
  if (auto depth = support::check_json_depth(text); !depth) return support::error_of(depth);
  // The last argument turns exceptions off, so bad text comes back as a discarded value.
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return support::fail("not JSON");
  if (!document.is_object()) return support::fail(support::json_shape::invalid_type(document, "a map"));
  PreferencesRead read;
  if (auto media = document.find("media"); media != document.end()) read_media(*media, read);
  if (auto zoom = document.find("zoom"); zoom != document.end()) read_zoom(*zoom, read);
  return read;
}

std::string render_preferences(const Preferences& preferences) {
  // Starts as an empty map because a default json value is null, which read_media would drop as
  // the wrong type on the next start.
  nlohmann::json media = nlohmann::json::object();
  for (const auto& [kind, allowed] : preferences.media) media[std::string(media_kind_name(kind))] = allowed;
  return nlohmann::json{{"media", std::move(media)}, {"zoom", preferences.zoom}}.dump(2);
}

support::Result<std::filesystem::path> preferences_path(std::string_view identifier) {
  auto config_home = support::xdg::config_home();
  if (!config_home) return support::error_of(config_home);
  return *config_home / identifier / kPreferencesFileName;
}

}  // namespace browsing
