#pragma once
// Desktop notifications through the session's notification service
// (org.freedesktop.Notifications). Without a service a notification is only a log line:
// nothing waits for one. UI thread only.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

  // `app_name` is how the service names the sender; `desktop_entry` names the app's desktop
  // entry and its icon, which share the application identifier.
  Notifications(std::string app_name, std::string desktop_entry)
      : app_name_(std::move(app_name)), desktop_entry_(std::move(desktop_entry)) {}
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Shows the message; `on_action` runs when the user picks one of its actions ("default"
  // for a click on the notification itself), `on_shown` with the service's id once it shows.
  void show(const Message& message, OnAction on_action, OnShown on_shown = {});

 private:
  GDBusConnection* bus();
  void remember_action(std::uint32_t id, OnAction on_action);
  void on_signal(std::string_view name, GVariant* parameters);

  std::string app_name_;
  std::string desktop_entry_;
  GDBusConnection* bus_ = nullptr;  // owned
  bool bus_failed_ = false;
  unsigned subscription_ = 0;
  std::map<std::uint32_t, OnAction> shown_;  // by the service's notification id
};

}  // namespace wick
