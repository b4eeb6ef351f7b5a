#pragma once
// What a view does when its web process ends (a crash, the memory limit, the system's
// out-of-memory killer): it loads the page it showed again, in a new web process. When that
// keeps happening (crash_policy.h) it shows the crash page instead and waits for the user's
// Reload. UI thread only.
#include "shell/view_handler.h"

#include <memory>
#include <string>

namespace browsing {

// The recovery handler of one view; `product_name` names the app on the crash page.
std::unique_ptr<wick::ViewHandler> make_crash_recovery(std::string product_name);

}  // namespace browsing
