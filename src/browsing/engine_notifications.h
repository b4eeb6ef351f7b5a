#pragma once
// The engine shows a service worker's notifications itself (the engine's API has no signal for
// them): it calls the desktop's notification service on the process's shared session-bus
// connection, under the program's file name, with no icon and an "Acknowledge" button, and
// delivers a click to the service worker's `notificationclick` on its own. A filter on that
// connection makes each of those calls the app's own (notify_rewrite.h) and claims the id the
// service answers with from the app's notification service (shell/notifications.h), so that a
// click on one also brings the app's window forward, as a click on the page's own
// notifications does. The app's own calls on the connection pass the filter untouched.
#include "shell/notifications.h"
#include "support/gobject_ptr.h"

#include <gio/gio.h>

#include <functional>
#include <memory>

namespace browsing {

class EngineNotifications {
 public:
  // `on_click` runs on the UI thread, which constructs this, when the user clicks one.
  EngineNotifications(const std::shared_ptr<wick::Notifications>& notifications, std::function<void()> on_click);
  ~EngineNotifications();
  EngineNotifications(const EngineNotifications&) = delete;
  EngineNotifications& operator=(const EngineNotifications&) = delete;

 private:
  struct Calls;  // the engine's Notify calls awaiting their reply; the filter runs on the bus's own thread

  std::shared_ptr<Calls> calls_;
  support::GRef<GDBusConnection> bus_;  // once the connection is made
  unsigned filter_ = 0;
};

}  // namespace browsing
