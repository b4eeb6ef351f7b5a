#pragma once
// What the user reads of an update found by the app itself: the window's notice bar at each
// step, and the desktop notifications that announce an offer and a finished installation.
// The actions' keys are what the notice and notification handlers receive.
#include "shell/notifications.h"
#include "shell/window.h"

#include <optional>
#include <string>
#include <string_view>

namespace updater::notices {

inline constexpr std::string_view kInstall = "install";
inline constexpr std::string_view kLater = "later";
inline constexpr std::string_view kRestart = "restart";
inline constexpr std::string_view kClose = "close";

// Names the update: the product name and the offered version ("Vantle 9.9.9").
struct Subject {
  std::string product;
  std::string version;
};

wick::Notice offered(const Subject& update);
// `fraction`: how much of the package has arrived, when its length is known.
wick::Notice downloading(const Subject& update, std::optional<double> fraction);
wick::Notice installing(const Subject& update);
wick::Notice installed(const Subject& update);
wick::Notice failed(const Subject& update, std::string_view error);
wick::Notice not_restarted(const Subject& update, std::string_view error);

// The offer with the release notes, and the finished installation; each offers what the
// notice bar offers at that step.
wick::Notifications::Message offered_message(const Subject& update, const std::optional<std::string>& notes);
wick::Notifications::Message installed_message(const Subject& update);

}  // namespace updater::notices
