#pragma once
// Builds the application on GTK + WebKitGTK and runs its event loop.
#include "context/context.h"
#include "shell/app.h"
#include "shell/plugin.h"
#include "shell/webview_extension.h"
#include "support/error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wick {

class DesktopColorScheme;
class LastPages;
class Runtime;
class WebviewWindow;

class Builder {
 public:
  using SetupHook = std::function<support::Result<>(App&)>;

  // Plugins are set up in the order they are registered.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& extension(std::unique_ptr<WebviewExtension> extension);
  Builder& setup(SetupHook hook);

  // Starts the windowing layer, creates the tray icon and sets the plugins up. A plugin may
  // end the process here (a handed-over launch); so does a display that cannot be opened, with
  // a panic that names it.
  support::Result<std::unique_ptr<Runtime>> build(context::GeneratedContext context, std::vector<std::string> args);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::unique_ptr<WebviewExtension>> extensions_;
  SetupHook setup_;
};

class Runtime {
 public:
  ~Runtime();
  App& app() { return *app_; }

  // Runs the event loop: shows the start-up windows on its first turn, starts the engine in
  // them and runs the set-up hook on the next, and ends the process with status 0 once the
  // last window is closed.
  [[noreturn]] void run();

 private:
  friend class Builder;
  Runtime() = default;
  // The start-up windows come in two turns: the windows with their covers, then the engine.
  void create_startup_windows();
  void attach_startup_views(const std::vector<std::weak_ptr<WebviewWindow>>& windows);
  void on_window_destroyed(const std::string& label);

  std::unique_ptr<App> app_;
  std::vector<std::unique_ptr<WebviewExtension>> extensions_;
  LastPages* last_pages_ = nullptr;  // one of extensions_
  std::unique_ptr<DesktopColorScheme> color_scheme_;
  Builder::SetupHook setup_;
  WebKitWebContext* web_context_ = nullptr;  // lives until the process ends
  std::string web_data_folder_;              // the web data's folder name under the user's data and cache folders
};

}  // namespace wick
