#pragma once
// The "shell" plugin: "open" sends a link out of the app to the desktop's opener. The process
// commands (execute, spawn, stdin_write, kill) are registered so that calls to them route
// here, but no permission reaches them: the access check refuses them before they run.
#include "shell/plugin.h"

#include <string_view>
#include <vector>

namespace opener {

// No exit work: the plugin never has a child of its own (openers start detached).
class OpenerPlugin final : public wick::Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  std::vector<wick::Command> commands() override;
};

}  // namespace opener
