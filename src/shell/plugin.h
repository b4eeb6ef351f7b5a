#pragma once
// A plugin owns its state, its page commands, its set-up and its exit work. The builder
// sets plugins up in registration order and runs their exit work on the exit event.
#include "shell/command.h"
#include "shell/window.h"
#include "support/error.h"

#include <memory>
#include <string_view>
#include <vector>

namespace wick {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs during the build on the UI thread, before the event loop starts and before any
  // window exists.
  virtual support::Result<> setup(App&) { return {}; }
  // Runs on the UI thread for every window the application creates, right after creating it
  // and before it is first shown.
  virtual void on_window_ready(App&, const std::shared_ptr<Window>&) {}
  // Runs on the exit event, on the UI thread.
  virtual void on_exit(App&) {}
  virtual std::vector<Command> commands() { return {}; }
};

}  // namespace wick
