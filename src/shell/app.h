#pragma once
// The application handle every plugin and the application core work with. It holds the
// configuration, the windows (by label), the event registry, the plugins and the two pools
// that run work off the UI thread: the worker pool and the long-job pool. It knows nothing
// of GTK: the runtime (shell/runtime.h) adds windows to it, and unit tests add fake ones.
#include "context/context.h"
#include "shell/events.h"
#include "shell/notifications.h"
#include "shell/plugin.h"
#include "shell/tray.h"
#include "shell/visibility.h"
#include "shell/window.h"
#include "shell/worker_pool.h"

#include <atomic>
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
  // Quick asynchronous work: files, short processes, a bounded wait.
  WorkerPool& workers() { return workers_; }
  // Work that may hold its thread for minutes: a download, an installer, a password prompt.
  WorkerPool& long_jobs() { return long_jobs_; }
  // The tray icons; UI thread only.
  Trays& trays() { return trays_; }
  // The one way to the desktop's notification service; UI thread only.
  const std::shared_ptr<Notifications>& notifications() const { return notifications_; }
  // Whether any window can be seen, which the app's own timers wait for; UI thread only.
  Visibility& visibility() { return visibility_; }

  // Window registry; safe from any thread. A window is gone once it is destroyed.
  std::shared_ptr<Window> window(std::string_view label) const;
  // The app's main window: the first configured one ("main" unless the configuration says
  // otherwise), while it exists.
  std::shared_ptr<Window> main_window() const;
  void add_window(std::shared_ptr<Window> window);
  void remove_window(std::string_view label);
  std::size_t window_count() const;
  std::vector<std::string> window_labels() const;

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
  // Runs the exit work of every plugin that was set up, in reverse registration order, once.
  void run_exit_work();
  // Marks the instance as ending: its loop was asked to stop, and nothing it takes on now
  // reaches a window. Any thread.
  void begin_exit();
  bool exiting() const { return exiting_; }
  // The shell's clean-up before an early exit (a handed-over launch), then ends the process.
  [[noreturn]] void exit_now(int status);
  // Ends this instance and starts `program` (no arguments) in its place, UI thread: the exit
  // work runs first (the window state is saved, the single-instance name released, so the new
  // instance does not hand over to this one), then the program starts and this process ends
  // with status 0. Returns only when `program` is not an executable file, having changed
  // nothing.
  support::Result<> restart_as(const std::filesystem::path& program);

  // The activation token of the request being served (a handed-over launch): the compositor's
  // proof that the user asked for the app. The next window brought forward (Window::set_focus)
  // takes it and presents it, and the compositor decides whether the window gets the focus.
  // Safe from any thread.
  void hold_activation_token(std::string token);
  // The held token, which is no longer held; empty when there is none.
  std::string take_activation_token();

 private:
  context::GeneratedContext context_;
  std::vector<std::string> args_;
  Events events_;
  // Before the plugins and windows, whose timers listen to it.
  Visibility visibility_;
  Trays trays_{context_.config.identifier, workers_};  // keeps a reference to the workers, made below
  std::shared_ptr<Notifications> notifications_ =
      std::make_shared<Notifications>(context_.config.product_name, context_.config.identifier,
                                      [this](std::string token) { hold_activation_token(std::move(token)); });
  std::vector<std::unique_ptr<Plugin>> plugins_;
  mutable std::mutex windows_lock_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::mutex activation_lock_;
  std::string activation_token_;
  std::size_t set_up_count_ = 0;  // plugins whose set-up finished
  bool exit_work_done_ = false;
  std::atomic<bool> exiting_ = false;
  // Last: joined first, while everything they may touch still lives; the long jobs before
  // the workers, which they may hand work to.
  WorkerPool workers_{"wick-worker", 2};
  // A thread for each long job that finds none idle, up to eight. A fixed pair would let
  // two stalled jobs (a password prompt the user walked away from) hold back every later
  // one; such jobs mostly sleep on a server, an installer or the user, so a thread more
  // costs little. Eight bounds what a page calling in a loop can start; beyond that, long
  // jobs wait for each other, and quick commands still never do.
  WorkerPool long_jobs_{"wick-long-job", 8};
};

}  // namespace wick
