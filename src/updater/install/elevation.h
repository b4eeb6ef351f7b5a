#pragma once
// Runs the system package installer with administrator rights, trying in turn: the desktop's
// graphical authentication (pkexec), a password dialog (zenity, else kdialog) whose answer
// is handed to `sudo -S`, and finally sudo asking on the terminal.
#include "support/error.h"

#include <filesystem>
#include <string>

namespace updater {

inline constexpr std::string_view kInstallFailed = "Failed to install package";

// `installer flag package`, e.g. `dpkg -i /tmp/…/package.deb`. Succeeds when one way ran it
// with exit status 0.
support::Result<void> run_installer_elevated(const std::string& installer, const std::string& flag,
                                             const std::filesystem::path& package);

}  // namespace updater
