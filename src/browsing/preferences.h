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
#include <vector>

namespace browsing {

enum class MediaKind { camera, microphone, screen };

struct Preferences {
  std::map<MediaKind, bool> media;  // true: allowed
  double zoom = 1.0;
};

inline constexpr std::string_view kPreferencesFileName = "preferences.json";

// "camera", "microphone", "screen": the file's keys.
std::string_view media_kind_name(MediaKind kind);

// What a preferences file held. A value of the wrong type or out of range is dropped on its
// own and the rest kept, so one bad zoom does not cost the user's answers; the next save
// writes the kept values back.
struct PreferencesRead {
  Preferences preferences;
  std::vector<std::string> dropped;  // one reason per dropped value: "`zoom`: invalid value: ..."
};

// Checks what it knows (types, the zoom's range) and skips members it does not. Keeps
// nothing only when the text is not a JSON map: "nested deeper than 128 levels", "not JSON",
// "invalid type: sequence, expected a map", ...
support::Result<PreferencesRead> parse_preferences(std::string_view text);
std::string render_preferences(const Preferences& preferences);

// <user configuration directory>/<identifier>/preferences.json.
support::Result<std::filesystem::path> preferences_path(std::string_view identifier);

}  // namespace browsing
