/*
 * Opens the session bus at most once and hands its connection to callers. The first request moves
 * the state from idle to connecting, later ones queue behind it, and the finish callback either
 * runs the queue in order or drops it. The outcome is kept, so there is no second attempt.
 */
#include "shell/session_bus.h"

#include "shell/ui_thread.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

#include <vector>

namespace wick {
namespace {

struct SessionBus {
  enum class State { idle, connecting, connected, missing } state = State::idle;
  support::GRef<GDBusConnection> connection;
  std::vector<std::function<void(GDBusConnection*)>> waiting;
};

SessionBus& session_bus() {
  static SessionBus bus;  // kept until the process ends, as GIO keeps the connection
  return bus;
}

void on_connected(GObject*, GAsyncResult* result, gpointer) {
  auto& bus = session_bus();
  support::GErrorPtr error;
  bus.connection = support::GRef<GDBusConnection>::adopt(g_bus_get_finish(result, support::out(error)));
  // Taken out of the shared state first, so on failure the queued callbacks are destroyed unrun
  // when this returns.
  auto waiting = std::move(bus.waiting);
  if (!bus.connection) {
    bus.state = SessionBus::State::missing;
    support::log::lib().warn("no session bus: {}", error ? error->message : "unknown error");
    return;
  }
  // Set before the loop, so a callback that asks for the bus again is served at once instead of
  // joining a queue already taken.
  bus.state = SessionBus::State::connected;
  for (auto& use : waiting) use(bus.connection.get());
}

}  // namespace

void with_session_bus(std::function<void(GDBusConnection*)> use) {
  ui::assert_ui_thread();
  auto& bus = session_bus();
  switch (bus.state) {
    case SessionBus::State::connected:
      return use(bus.connection.get());
    case SessionBus::State::missing:
      return;
    case SessionBus::State::idle:
      bus.state = SessionBus::State::connecting;
      g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_connected, nullptr);
      [[fallthrough]];
    case SessionBus::State::connecting:
      bus.waiting.push_back(std::move(use));
  }
}

}  // namespace wick
