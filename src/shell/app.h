#pragma once
// The application handle every plugin and the application core work with. It holds the
// configuration, the windows (by label), the event registry, the plugins and the worker
// pool. It knows nothing of GTK: the runtime (shell/runtime.h) adds windows to it, and unit
// tests add fake ones.
#include "context/context.h"
#include "shell/events.h"
#include "shell/plugin.h"
#include "shell/window.h"
#include "shell/worker_pool.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wick {

class App {
 public:
  App(context::GeneratedContext context, std::vector<std::string> args);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  const context::GeneratedContext& context() const { return context_; }
  const context::Config& config() const { return context_.config; }
  // The process's command-line arguments, program path first, as received.
  const std::vector<std::string>& args() const { return args_; }

  Events& events() { return events_; }
  WorkerPool& workers() { return workers_; }
  // Jobs that take long (a download, an installation waiting for a password) run here, so
  // quick commands on the worker pool never wait behind them.
  WorkerPool& long_jobs() { return long_jobs_; }

  // Window registry; safe from any thread. A window is gone once it is destroyed.
  std::shared_ptr<Window> window(std::string_view label) const;
  void add_window(std::shared_ptr<Window> window);
  void remove_window(std::string_view label);
  std::size_t window_count() const;

  void add_plugin(std::unique_ptr<Plugin> plugin);
  template <class P>
  P* plugin() const {
    for (const auto& p : plugins_)
      if (auto* typed = dynamic_cast<P*>(p.get())) return typed;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  // Sets the plugins up in registration order; stops at the first failure.
  support::Result<> set_up_plugins();
  // Runs the exit work of every plugin that was set up, in registration order, once.
  void run_exit_work();
  // The shell's clean-up before an early exit (a handed-over launch), then ends the process.
  [[noreturn]] void exit_now(int status);
  // Ends this instance and starts `program` (no arguments) in its place, UI thread: the exit
  // work runs first (the window state is saved, the single-instance name released, so the new
  // instance does not hand over to this one), then the program starts and this process ends
  // with status 0. Returns only when `program` is not an executable file, having changed
  // nothing.
  support::Result<> restart_as(const std::filesystem::path& program);

 private:
  context::GeneratedContext context_;
  std::vector<std::string> args_;
  Events events_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  mutable std::mutex windows_lock_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::size_t set_up_count_ = 0;  // plugins whose set-up finished
  bool exit_work_done_ = false;
  WorkerPool workers_{2};
  WorkerPool long_jobs_{2};  // the pools last: joined first, while everything they may touch still lives
};

}  // namespace wick
