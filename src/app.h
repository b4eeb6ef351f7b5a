#pragma once
// The application core: the plugin order, the set-up hook, deep-link navigation and the
// hand-over callback, on top of the `wick` shell.
#include "shell/app.h"
#include "shell/events.h"
#include "shell/webview_extension.h"
#include "shell/window.h"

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

// Listener for "deep-link://new-url": navigates the main window to the event's first link.
void on_deep_link_event(wick::App& app, const wick::Event& event);

// Runs in the owner instance, on the D-Bus thread, for every later launch; one that arrives
// before the set-up hook has run waits for it.
void on_second_instance(wick::App& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace vantle
