#include "window_state/plugin.h"

#include "shell/command.h"
#include "shell/events.h"
#include "shell/ui_thread.h"
#include "window_state/state_file.h"

#include <fmt/format.h>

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

// The two integer members of a window event's payload, e.g. "width" and "height".
std::optional<std::pair<std::int64_t, std::int64_t>> members(const wick::Event& event, const char* first,
                                                             const char* second) {
  const auto payload = nlohmann::json::parse(event.payload, nullptr, false);
  if (!payload.is_object()) return std::nullopt;
  const auto a = payload.find(first), b = payload.find(second);
  if (a == payload.end() || b == payload.end() || !a->is_number_integer() || !b->is_number_integer())
    return std::nullopt;
  return std::pair{a->get<std::int64_t>(), b->get<std::int64_t>()};
}

}  // namespace

support::Result<> WindowStatePlugin::setup(wick::App& app) {
  app_ = &app;
  auto file = state_file_path(app.config().identifier);
  store_.load(file ? std::optional(*file) : std::nullopt);
  return {};
}

void WindowStatePlugin::on_window_ready(wick::App& app, const std::shared_ptr<wick::Window>& window) {
  // A window that cannot be restored keeps the state it was created with.
  (void)store_.restore(*window, kAllFlags);
  store_.ensure_record(window->label());
  track(app, window);
}

void WindowStatePlugin::track(wick::App& app, const std::shared_ptr<wick::Window>& window) {
  const wick::EventTarget target{wick::EventTarget::Kind::Window, window->label()};
  // The registry outlives the window; its listeners must not keep the window alive.
  std::weak_ptr<wick::Window> weak = window;
  // The shell emits a window's events on the UI thread, where the store's tracking must run,
  // and the tracking runs at once there: a restore's own moves then still find the restore
  // running. A page's emit of the same names reaches these listeners on the worker that runs
  // it, and is handed over to the UI thread.
  auto on = [&app, &target, weak](std::string_view name,
                                  std::function<void(const wick::Window&, const wick::Event&)> fn) {
    app.events().listen(std::string(name), target, [weak, fn = std::move(fn)](const wick::Event& event) {
      wick::ui::run_or_post([weak, fn, event] {
        if (auto live = weak.lock()) fn(*live, event);
      });
    });
  };
  on(wick::window_events::kResize, [this](const wick::Window& w, const wick::Event& event) {
    if (auto size = members(event, "width", "height"))
      store_.on_resized(w, {static_cast<std::uint32_t>(size->first), static_cast<std::uint32_t>(size->second)},
                        kAllFlags);
  });
  on(wick::window_events::kMove, [this](const wick::Window& w, const wick::Event& event) {
    if (auto position = members(event, "x", "y"))
      store_.on_moved(w, {static_cast<std::int32_t>(position->first), static_cast<std::int32_t>(position->second)},
                      kAllFlags);
  });
  on(wick::window_events::kCloseRequested,
     [this](const wick::Window& w, const wick::Event&) { store_.on_close_requested(w, kAllFlags); });
}

void WindowStatePlugin::on_exit(wick::App& app) {
  // Nothing is left to report a failure to while the process ends.
  (void)store_.save(app, kAllFlags);
}

std::vector<wick::Command> WindowStatePlugin::commands() {
  // The store's work runs on the UI thread, where its tracking runs too: its locks are then
  // never held by a worker that waits for the UI thread to answer a window query.
  return {
      {"save_window_state", wick::Runs::on_worker,
       [this](const wick::Call& call) -> support::Result<wick::Payload> {
         auto flags = requested_flags(call);
         if (!flags) return support::error_of(flags);
         return done(wick::ui::call([&] { return store_.save(*app_, *flags); }));
       }},
      {"restore_state", wick::Runs::on_worker,
       [this](const wick::Call& call) -> support::Result<wick::Payload> {
         auto label = call.required<std::string>("label");
         if (!label) return support::error_of(label);
         auto flags = requested_flags(call);
         if (!flags) return support::error_of(flags);
         auto window = app_->window(*label);
         if (!window) return support::fail(fmt::format("Couldn't find window with label: {}", *label));
         return done(wick::ui::call([&] { return store_.restore(*window, *flags); }));
       }},
      {"filename", wick::Runs::on_ui_thread,
       [](const wick::Call&) -> support::Result<wick::Payload> { return std::string(kFileName); }},
  };
}

}  // namespace window_state
