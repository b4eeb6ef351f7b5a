#include "window_state/plugin.h"

#include "shell/app.h"
#include "shell/command.h"
#include "shell/events.h"
#include "shell/ui_thread.h"
#include "window_state/state_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace window_state {
namespace {

// The call's "flags", or every flag when it is missing or null.
support::Result<StateFlags> requested_flags(const wick::Call& call) {
  auto flags = call.optional<std::uint32_t>("flags");
  if (!flags) return support::error_of(flags);
  return checked_flags(flags->value_or(kAllFlags));
}

// Null once done.
support::Result<wick::Payload> done(const support::Result<>& result) {
  if (!result) return support::error_of(result);
  return nullptr;
}

}  // namespace

support::Result<> WindowStatePlugin::setup(wick::App& app) {
  app_ = &app;
  auto file = state_file_path(app.config().identifier);
  store_.load(file ? std::optional(*file) : std::nullopt);
  return {};
}

void WindowStatePlugin::on_window_ready(wick::App& app, const std::shared_ptr<wick::Window>& window) {
  // The app's own windows only: a pop-up a page opens has a label of the moment ("popup-3")
  // that names another pop-up next time.
  if (std::ranges::none_of(app.config().windows, [&](const auto& w) { return w.label == window->label(); })) return;
  // A window that cannot be restored keeps the state it was created with.
  (void)store_.restore(*window, kAllFlags);
  store_.ensure_record(window->label());
  track(app, window);
}

void WindowStatePlugin::track(wick::App& app, const std::shared_ptr<wick::Window>& window) {
  // The registry outlives the window; its listener must not keep the window alive.
  app.events().listen_window(window->label(),
                             [this, weak = std::weak_ptr<wick::Window>(window)](const wick::WindowEvent& event) {
                               auto live = weak.lock();
                               if (!live) return;
                               using Kind = wick::WindowEvent::Kind;
                               if (event.kind == Kind::resized) store_.on_resized(*live, event.size, kAllFlags);
                               if (event.kind == Kind::moved) store_.on_moved(*live, event.position, kAllFlags);
                               if (event.kind == Kind::close_requested) store_.on_close_requested(*live, kAllFlags);
                             });
}

void WindowStatePlugin::on_exit(wick::App& app) {
  // Nothing is left to report a failure to while the process ends.
  (void)store_.save(app, kAllFlags);
}

std::vector<wick::Command> WindowStatePlugin::commands() {
  // The store's window work runs on the UI thread, where its tracking runs too: its locks are
  // then never held by a worker that waits for the UI thread to answer a window query. Only
  // the file is written on the worker.
  return {
      {"save_window_state", wick::Runs::on_worker,
       [this](const wick::Call& call) -> support::Result<wick::Payload> {
         auto flags = requested_flags(call);
         if (!flags) return support::error_of(flags);
         // Taken on the UI thread, written here: the UI thread never waits on the disk.
         auto snapshot = wick::ui::call([&] { return store_.capture_all(*app_, *flags); });
         if (!snapshot) return support::error_of(snapshot);
         return done(store_.write(*snapshot));
       }},
      {"restore_state", wick::Runs::on_worker,
       [this](const wick::Call& call) -> support::Result<wick::Payload> {
         auto label = call.required<std::string>("label");
         if (!label) return support::error_of(label);
         auto flags = requested_flags(call);
         if (!flags) return support::error_of(flags);
         // The window is looked up and let go on the UI thread: this worker never holds it.
         return done(wick::ui::call([&]() -> support::Result<> {
           auto window = app_->window(*label);
           if (!window) return support::fail(fmt::format("Couldn't find window with label: {}", *label));
           return store_.restore(*window, *flags);
         }));
       }},
      {"filename", wick::Runs::on_ui_thread,
       [](const wick::Call&) -> support::Result<wick::Payload> { return std::string(kFileName); }},
  };
}

}  // namespace window_state
