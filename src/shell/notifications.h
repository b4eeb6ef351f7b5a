#pragma once
// The app's one way to the session's notification service (org.freedesktop.Notifications):
// one connection (the shared session bus, shell/session_bus.h), one subscription to the
// service's signals, and each notification's action handed to whoever owns it: the page's
// and the downloads' notifications, the updater's, and the engine's own (a service worker's,
// which browsing/engine_notifications.h claims). Without a service a notification is only a
// log line: nothing waits for one. UI thread only, except where said.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wick {

class Notifications : public std::enable_shared_from_this<Notifications> {
 public:
  struct Action {
    std::string key;    // what on_action receives
    std::string label;  // what the user reads
  };
  struct Message {
    std::string summary;
    std::string body;      // plain text: markup is escaped
    std::string category;  // the service's hint for how to present it; empty for none
    std::vector<Action> actions;
    std::uint32_t replaces = 0;  // the id of a shown notification this one takes the place of
  };
  using OnAction = std::function<void(std::string_view key)>;
  using OnShown = std::function<void(std::uint32_t id)>;
  // Holds the activation token the service sent for a click (empty: none) for as long as the
  // click's action runs, so that a window the action brings forward presents it.
  using HoldActivationToken = std::function<void(std::string token)>;

  // `app_name` is how the service names the sender; `desktop_entry` names the app's desktop
  // entry and its icon, which share the application identifier.
  Notifications(std::string app_name, std::string desktop_entry, HoldActivationToken hold_activation_token)
      : app_name_(std::move(app_name)),
        desktop_entry_(std::move(desktop_entry)),
        hold_activation_token_(std::move(hold_activation_token)) {}
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  const std::string& app_name() const { return app_name_; }
  const std::string& desktop_entry() const { return desktop_entry_; }

  // Shows the message; `on_action` runs when the user picks one of its actions ("default"
  // for a click on the notification itself), `on_shown` with the service's id once it shows.
  void show(const Message& message, OnAction on_action, OnShown on_shown = {});

  // Runs `use` with the connection the service is reached on, once it is made.
  void with_connection(std::function<void(GDBusConnection*)> use);
  // Hands the actions of notification `id`, which another sender on the connection showed
  // (the engine), to `on_action`. Any thread.
  void claim(std::uint32_t id, OnAction on_action);
  // Whether `message` is one of this service's own calls on its way out (a filter on the
  // connection leaves those alone). Any thread.
  bool is_own_call(GDBusMessage* message) const;

 private:
  void subscribe(GDBusConnection* connection);
  void send(GDBusConnection* connection, GDBusMessage* call, OnAction on_action, OnShown on_shown);
  void on_signal(std::string_view name, GVariant* parameters);

  std::string app_name_;
  std::string desktop_entry_;
  HoldActivationToken hold_activation_token_;
  GDBusConnection* subscribed_ = nullptr;  // the connection the subscription is on
  unsigned subscription_ = 0;
  std::map<std::uint32_t, OnAction> owners_;  // by the service's notification id
  // What the service sent just before a click's ActionInvoked, by notification id.
  std::map<std::uint32_t, std::string> activation_tokens_;
  mutable std::mutex calls_lock_;
  std::set<const GDBusMessage*> calls_;  // this service's calls not yet answered; each held
};

}  // namespace wick
