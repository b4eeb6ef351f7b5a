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

class Runtime;

class Builder {
 public:
  using SetupHook = std::function<support::Result<>(App&)>;

  // Plugins are set up in the order they are registered.
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& extension(std::unique_ptr<WebviewExtension> extension);
  Builder& setup(SetupHook hook);

  // Starts the windowing layer, creates the tray icon and sets the plugins up. A plugin may
  // end the process here (a handed-over launch).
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

  // Runs the event loop: creates the start-up windows and runs the set-up hook on its first
  // turn, and ends the process with status 0 once the last window is closed.
  [[noreturn]] void run();

 private:
  friend class Builder;
  Runtime() = default;
  void create_startup_windows();
  void on_window_destroyed(const std::string& label);

  std::unique_ptr<App> app_;
  std::vector<std::unique_ptr<WebviewExtension>> extensions_;
  Builder::SetupHook setup_;
  WebKitWebContext* web_context_ = nullptr;  // lives until the process ends
};

}  // namespace wick
