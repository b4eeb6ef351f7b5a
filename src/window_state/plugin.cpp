#include "window_state/plugin.h"

#include "bridge/args.h"
#include "shell/events.h"
#include "shell/ui_thread.h"
#include "window_state/state_file.h"

#include <fmt/format.h>

#include <optional>

namespace window_state {
namespace {

// The call's "flags", or every flag when it is missing or null.
support::Result<StateFlags> requested_flags(const wick::Request& request) {
  auto flags = wick::Args(request).optional<std::uint32_t>("flags");
  if (!flags) return std::unexpected(flags.error());
  return checked_flags(flags->value_or(kAllFlags));
}

void answer(const wick::Reply& reply, const support::Result<>& result) {
  if (result) reply.ok(nullptr);
  else reply.error(result.error().message);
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
  auto on = [&app, &target, weak](std::string_view name, std::function<void(const wick::Window&, const wick::Event&)> fn) {
    app.events().listen(std::string(name), target, [weak, fn = std::move(fn)](const wick::Event& event) {
      if (auto live = weak.lock()) fn(*live, event);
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
      {"save_window_state", true,
       [this](wick::Request request, wick::Reply reply) {
         auto flags = requested_flags(request);
         if (!flags) return reply.error(flags.error().message);
         answer(reply, wick::ui::call([&] { return store_.save(*app_, *flags); }));
       }},
      {"restore_state", true,
       [this](wick::Request request, wick::Reply reply) {
         auto label = wick::Args(request).required<std::string>("label");
         if (!label) return reply.error(label.error().message);
         auto flags = requested_flags(request);
         if (!flags) return reply.error(flags.error().message);
         auto window = app_->window(*label);
         if (!window) return reply.error(fmt::format("Couldn't find window with label: {}", *label));
         answer(reply, wick::ui::call([&] { return store_.restore(*window, *flags); }));
       }},
      {"filename", false,
       [](wick::Request, wick::Reply reply) { reply.ok(std::string(kFileName)); }},
  };
}

}  // namespace window_state
