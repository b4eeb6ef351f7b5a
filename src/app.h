#pragma once
// The application core: the plugin order, the set-up hook, deep-link navigation and the
// hand-over callback, on top of the `wick` shell.
#include "shell/app.h"
#include "shell/events.h"
#include "shell/webview_extension.h"
#include "shell/window.h"
#include "support/url/url.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// Builds and runs the application. Never returns: the event loop ends the process.
[[noreturn]] void run();

// What run() builds the application from: the plugins in their registration order and the
// web views' extensions in theirs.
struct AppParts {
  std::vector<std::unique_ptr<wick::Plugin>> plugins;
  std::vector<std::unique_ptr<wick::WebviewExtension>> extensions;
};
AppParts make_app_parts();

// The set-up hook: registers the link scheme with the desktop. Runs once, after the main
// window and its view exist. The link-event handler is installed before the loop starts.
support::Result<> setup(wick::App& app);

// Turns a `vantle://` link into a page of the web application origin and points the
// window's web view there. Any thread; every outcome ends in a log line or a navigation.
void navigate_to_deep_link(wick::Window& window, std::string_view link);

// The page of the web application origin that a `vantle://` link names; the error says why
// a link names none, as the log line that reports it.
support::Result<support::url::Url> deep_link_address(std::string_view link);

// Listener for "deep-link://new-url": navigates the main window to the event's first link.
void on_deep_link_event(wick::App& app, const wick::Event& event);

// While one lives, the addresses the link event navigates the main window to on this thread
// are kept in it. A hand-over announces its link on its own thread, so it asks this whether
// its link was followed already: a link that takes both of the hand-over's roads loads once.
class LinkEventNavigations {
 public:
  LinkEventNavigations();
  ~LinkEventNavigations();
  LinkEventNavigations(const LinkEventNavigations&) = delete;
  LinkEventNavigations& operator=(const LinkEventNavigations&) = delete;

  bool contains(const support::url::Url& address) const;

 private:
  friend void on_deep_link_event(wick::App& app, const wick::Event& event);
  LinkEventNavigations* outer_;  // the recording this one stands in for until it ends
  std::vector<std::string> addresses_;
};

// Runs in the owner instance, on the D-Bus thread, for every later launch; one that arrives
// before the set-up hook has run waits for it.
void on_second_instance(wick::App& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace vantle
