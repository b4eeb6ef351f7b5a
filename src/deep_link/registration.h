#pragma once
// Registering this program with the desktop as the handler of a URL scheme: the hidden
// desktop entry in the user's applications directory, the MIME default, and the queries
// and removal the page commands offer.
#include "support/error.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace deep_link {

struct Launcher {
  // The running executable as found at start-up (or why it could not be found).
  support::Result<std::filesystem::path> executable;
  // The entry's Name; the entry file name when empty.
  std::string product_name;
};

// Writes or updates the handler entry, then runs update-desktop-database and
// `xdg-mime default`. The launch target is $APPIMAGE when set, else the executable.
support::Result<> register_scheme(const Launcher& launcher, std::string_view scheme);

// Removes the user's default for the scheme when it names this program's entry, and writes
// mimeapps.list back in every case. The entry file stays.
support::Result<> unregister_scheme(const Launcher& launcher, std::string_view scheme);

// Whether `xdg-mime query default` names this program's entry.
support::Result<bool> is_scheme_registered(const Launcher& launcher, std::string_view scheme);

}  // namespace deep_link
