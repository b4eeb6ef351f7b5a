#pragma once
// Page commands as plugins declare them: a name, where the command runs, and a function
// from the call (its arguments, who made it, its channels and resource table) to the answer.
// The bridge routes a call "plugin:<name>|<command>" to the plugin registered as <name>:
//
//   {"is_registered", wick::Runs::on_worker, [this](const wick::Call& call) -> support::Result<wick::Payload> {
//      auto protocol = call.required<std::string>("protocol");
//      if (!protocol) return support::error_of(protocol);
//      return is_registered(*protocol);
//    }}
//
// An error's message is what the page's promise is rejected with. docs/writing-a-plugin.md
// walks through a whole plugin.
#include "shell/call.h"
#include "support/error.h"

#include <functional>
#include <string>

namespace wick {

// Where a command runs: on the UI thread (quick answers, window work) or on the worker pool
// (anything that may wait: files, processes, the network).
enum class Runs { on_ui_thread, on_worker };

struct Command {
  std::string name;
  Runs runs = Runs::on_ui_thread;
  std::function<support::Result<Payload>(const Call&)> run;
};

}  // namespace wick
