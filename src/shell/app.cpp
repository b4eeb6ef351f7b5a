#include "shell/app.h"

#include "support/panic.h"

namespace wick {

App::App(context::GeneratedContext context, std::vector<std::string> args)
    : context_(std::move(context)), args_(std::move(args)) {}

App::~App() = default;

std::shared_ptr<Window> App::window(std::string_view label) const {
  std::lock_guard guard(windows_lock_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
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

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

Plugin* App::plugin(std::string_view name) const {
  for (const auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

void App::run_exit_work() {
  if (exit_work_done_) return;
  exit_work_done_ = true;
  for (auto& p : plugins_) p->on_exit(*this);
}

void App::exit_now(int status) {
  run_exit_work();
  support::end_process(status);
}

}  // namespace wick
