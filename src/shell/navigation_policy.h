#pragma once
// Which documents a web view may show. No frame ever shows the bridge's transport scheme,
// and local content is shown only where the shell itself loads it (View::load_as_shell): a
// page cannot move any frame there, by link, script, form, redirect, pop-up or iframe.
// Fetching local content from a page is not a navigation and stays allowed.
#include "shell/view_handler.h"

#include <memory>

namespace wick {

// The handler of the guard stage, the first of every view.
std::unique_ptr<ViewHandler> make_navigation_guard();

}  // namespace wick
