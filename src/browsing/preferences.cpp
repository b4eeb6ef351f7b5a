#include "browsing/preferences.h"

#include "browsing/zoom_levels.h"
#include "support/json_shape.h"
#include "support/xdg.h"

#include <nlohmann/json.hpp>

#include <array>

namespace browsing {
namespace {

constexpr std::array kKinds{MediaKind::camera, MediaKind::microphone, MediaKind::screen};

support::Result<> read_media(const nlohmann::json& media, Preferences& preferences) {
  if (!media.is_object()) return support::fail(support::json_shape::invalid_type(media, "a map"));
  for (MediaKind kind : kKinds) {
    auto it = media.find(std::string(media_kind_name(kind)));
    if (it == media.end()) continue;
    if (!it->is_boolean()) return support::fail(support::json_shape::invalid_type(*it, "a boolean"));
    preferences.media[kind] = it->get<bool>();
  }
  return {};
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

support::Result<Preferences> parse_preferences(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return support::fail("not JSON");
  if (!document.is_object()) return support::fail(support::json_shape::invalid_type(document, "a map"));
  Preferences preferences;
  if (auto media = document.find("media"); media != document.end())
    if (auto read = read_media(*media, preferences); !read) return support::error_of(read);
  if (auto zoom = document.find("zoom"); zoom != document.end()) {
    if (!zoom->is_number()) return support::fail(support::json_shape::invalid_type(*zoom, "a number"));
    preferences.zoom = zoom->get<double>();
    if (!(preferences.zoom >= kMinZoom && preferences.zoom <= kMaxZoom))
      return support::fail(support::json_shape::invalid_value(*zoom, "a zoom from 0.5 to 3"));
  }
  return preferences;
}

std::string render_preferences(const Preferences& preferences) {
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
