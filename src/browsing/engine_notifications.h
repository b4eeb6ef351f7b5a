#pragma once
// The engine shows a service worker's notifications itself (the engine's API has no signal for
// them): it calls the desktop's notification service on the process's shared session-bus
// connection, under the program's file name, with no icon and an "Acknowledge" button, and
// delivers a click to the service worker's `notificationclick` on its own. A filter on that
// connection makes each of those calls the app's own (notify_rewrite.h) and notes the id the
// service answers with, so that a click on one also brings the app's window forward, as a
// click on the page's own notifications does. The app's own notifications use a connection
// of their own (notifications.h), so everything the filter sees is the engine's.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace browsing {

class EngineNotifications {
 public:
  // `on_click` runs on the UI thread, which constructs this, when the user clicks one.
  EngineNotifications(std::string app_name, std::string desktop_entry, std::function<void()> on_click);
  ~EngineNotifications();
  EngineNotifications(const EngineNotifications&) = delete;
  EngineNotifications& operator=(const EngineNotifications&) = delete;

 private:
  struct Shown;  // the ids of the engine's notifications; the filter runs on the bus's own thread

  GDBusConnection* bus_ = nullptr;  // owned
  unsigned filter_ = 0;
  unsigned subscription_ = 0;
  std::shared_ptr<Shown> shown_;
  std::function<void()> on_click_;
};

}  // namespace browsing
