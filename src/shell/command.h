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

// Where a command runs:
// - on_ui_thread: quick answers and window work, in the loop's turn that received the call;
// - on_worker: on the worker pool (App::workers()), for anything that waits a bounded
//   while: files, short processes, a request with a time limit;
// - long_job: on the long-job pool (App::long_jobs()), for anything that may hold its
//   thread for minutes: a download, an installer, a prompt waiting for the user. Quick
//   worker commands never queue behind these.
enum class Runs { on_ui_thread, on_worker, long_job };

struct Command {
  std::string name;
  Runs runs = Runs::on_ui_thread;
  std::function<support::Result<Payload>(const Call&)> run;
};

}  // namespace wick
