#include "shell/app.h"

#include "support/detached.h"
#include "support/log.h"
#include "support/panic.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace wick {

App::App(context::GeneratedContext context, std::vector<std::string> args)
    : context_(std::move(context)), args_(std::move(args)) {}

App::~App() = default;

std::shared_ptr<Window> App::window(std::string_view label) const {
  std::lock_guard guard(windows_lock_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::shared_ptr<Window> App::main_window() const {
  return config().windows.empty() ? nullptr : window(config().windows.front().label);
}

void App::add_window(std::shared_ptr<Window> window) {
  std::lock_guard guard(windows_lock_);
  windows_[window->label()] = std::move(window);
}

void App::remove_window(std::string_view label) {
  std::lock_guard guard(windows_lock_);
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

std::size_t App::window_count() const {
  std::lock_guard guard(windows_lock_);
  return windows_.size();
}

std::vector<std::string> App::window_labels() const {
  std::lock_guard guard(windows_lock_);
  std::vector<std::string> labels;
  labels.reserve(windows_.size());
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

support::Result<> App::set_up_plugins() {
  for (const auto& p : plugins_) {
    if (auto done = p->setup(*this); !done)
      return support::fail(fmt::format("plugin {}: {}", p->name(), done.error().message));
    ++set_up_count_;
  }
  return {};
}

void App::run_exit_work() {
  if (exit_work_done_) return;
  exit_work_done_ = true;
  exiting_ = true;
  // Last set up, first to end: what a plugin set up early (the single-instance name, which
  // the next launch claims at once) stays until those after it (the window state, which the
  // next launch reads) are done. A launch that hands over ends inside the first plugin's
  // set-up: the others never ran and have nothing to save or release.
  for (std::size_t i = set_up_count_; i > 0; --i) plugins_[i - 1]->on_exit(*this);
}

void App::begin_exit() { exiting_ = true; }

void App::hold_activation_token(std::string token) {
  std::lock_guard guard(activation_lock_);
  activation_token_ = std::move(token);
}

std::string App::take_activation_token() {
  std::lock_guard guard(activation_lock_);
  return std::exchange(activation_token_, {});
}

void App::exit_now(int status) {
  run_exit_work();
  support::end_process(status);
}

support::Result<> App::restart_as(const std::filesystem::path& program) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(program, error))
    return support::fail(fmt::format("{} cannot be started: it is not a file", program.string()));
  if (::access(program.c_str(), X_OK) != 0)
    return support::fail(fmt::format("{} cannot be started: {}", program.string(), std::strerror(errno)));
  support::log::lib().info("restarting as {}", program.string());
  run_exit_work();
  if (auto started = support::start_detached(program.string(), {}); !started)
    support::log::lib().error("could not start {}: {}", program.string(), started.error().message);
  support::end_process(0);
}

}  // namespace wick
