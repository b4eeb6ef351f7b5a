#pragma once
// The page commands of the "updater" plugin, all long jobs (they wait for the network, the
// user and the package installer on the long-job pool):
//   check                 -> null, or the update metadata with the pending update's "rid"
//   download              -> the "rid" of the verified package; progress on "onEvent"
//   install               -> null; the package's "rid" is gone afterwards
//   download_and_install  -> null; the resource table is left as it was
// Pending updates and downloaded packages (updater::Package) live in the calling web view's
// resource table.
#include <vector>

#include "shell/command.h"
#include "updater/check.h"

namespace updater {

class UpdaterPlugin;

// The commands read the plugin's settings and installation when they run, so the plugin
// must be set up before any of them is called, and outlive the calls.
std::vector<wick::Command> page_commands(const UpdaterPlugin& plugin);

}  // namespace updater
