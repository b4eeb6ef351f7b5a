#pragma once
// Which documents a web view may show. No frame ever shows the bridge's transport scheme,
// and local content is shown only where the shell itself loads it: a page cannot move any
// frame there, by link, script, form, redirect, pop-up or iframe. Fetching local content
// from a page is not a navigation and stays allowed.
#include <webkit2/webkit2.h>

#include <string>

namespace wick {

// Applies the policy to every navigation of `view` from now on.
void install_navigation_policy(WebKitWebView* view);

// Loads `uri` in `view` as the shell's own navigation, which the policy lets through.
void load_uri_as_shell(WebKitWebView* view, const std::string& uri);

}  // namespace wick
