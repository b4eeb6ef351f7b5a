#pragma once
// What a browser tab would do for the web app, for every web view the shell creates: the
// link policy and pop-ups, downloads, the offline page, web notifications, camera and
// microphone permissions, spell checking, the unread count, zoom and reload. The shell meets it twice: as an
// extension that wires each engine object before it loads, and as a plugin whose exit work
// cancels the downloads still running.
#include "browsing/navigation.h"
#include "shell/plugin.h"
#include "shell/webview_extension.h"

#include <memory>
#include <utility>

namespace browsing {

struct Options {
  // Follows a link in one of the app's deep-link schemes that a page opened.
  LinkRouter::FollowAppLink follow_app_link;
};

struct Parts {
  std::unique_ptr<wick::Plugin> plugin;
  std::unique_ptr<wick::WebviewExtension> extension;
};

Parts make_browsing(Options options);

}  // namespace browsing
