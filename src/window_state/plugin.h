#pragma once
// The "window-state" plugin: loads the state file at set-up, restores each window as it is
// created and tracks its moves, resizes and close request, saves every window on the exit
// event, and serves the page commands save_window_state, restore_state and filename.
#include "shell/app.h"
#include "shell/plugin.h"
#include "window_state/store.h"

#include <memory>
#include <string_view>
#include <vector>

namespace window_state {

class WindowStatePlugin final : public wick::Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
  support::Result<> setup(wick::App& app) override;
  void on_window_ready(wick::App& app, const std::shared_ptr<wick::Window>& window) override;
  void on_exit(wick::App& app) override;
  std::vector<wick::Command> commands() override;

  Store& store() { return store_; }

 private:
  void track(wick::App& app, const std::shared_ptr<wick::Window>& window);

  wick::App* app_ = nullptr;
  Store store_;
};

}  // namespace window_state
