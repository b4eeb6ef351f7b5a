#pragma once
// The user's answers that outlive a run: which capture devices the web app may use and the
// page zoom. They live in a small JSON file in the app's configuration directory:
//   {"media": {"camera": true, "microphone": false}, "zoom": 1.25}
// A kind missing from "media" has not been asked about yet. Deleting the file forgets all.
#include "support/error.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace browsing {

enum class MediaKind { camera, microphone, screen };

struct Preferences {
  std::map<MediaKind, bool> media;  // true: allowed
  double zoom = 1.0;
};

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// "camera", "microphone", "screen": the file's keys.
std::string_view media_kind_name(MediaKind kind);

// Strict about what it knows (types, the zoom's range), silent about members it does not.
support::Result<Preferences> parse_preferences(std::string_view text);
std::string render_preferences(const Preferences& preferences);

// <user configuration directory>/<identifier>/preferences.json.
support::Result<std::filesystem::path> preferences_path(std::string_view identifier);

}  // namespace browsing
