#include "browsing/engine_notifications.h"

#include "browsing/notify_rewrite.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>

namespace browsing {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

// The engine's proxy sends to the service's unique name, not the well-known one.
bool is_notify_call(GDBusMessage* message) {
  return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
         g_strcmp0(g_dbus_message_get_path(message), kPath) == 0 &&
         g_strcmp0(g_dbus_message_get_interface(message), kInterface) == 0 &&
         g_strcmp0(g_dbus_message_get_member(message), "Notify") == 0;
}

}  // namespace

struct EngineNotifications::Shown {
  const std::string app_name;
  const std::string desktop_entry;
  std::mutex lock;
  std::set<std::uint32_t> calls;  // serials of the engine's Notify calls still without a reply
  std::set<std::uint32_t> ids;    // the service's ids of the engine's notifications on screen

  // On the connection's worker thread, for every message in and out.
  GDBusMessage* filter(GDBusMessage* message, bool incoming) {
    if (!incoming) {
      if (!is_notify_call(message)) return message;
      auto arguments = as_app_notification(g_dbus_message_get_body(message), app_name, desktop_entry);
      if (!arguments) return message;
      // The message is locked once sent; the copy keeps its serial, so the reply still finds it.
      support::GErrorPtr error;
      GDBusMessage* copy = g_dbus_message_copy(message, support::out(error));
      if (copy == nullptr) return message;
      g_dbus_message_set_body(copy, arguments.get());
      std::lock_guard guard(lock);
      calls.insert(g_dbus_message_get_serial(copy));
      g_object_unref(message);
      return copy;
    }
    const auto type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
    std::lock_guard guard(lock);
    if (calls.erase(g_dbus_message_get_reply_serial(message)) == 0) return message;
    GVariant* body = g_dbus_message_get_body(message);
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body != nullptr &&
        g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
      std::uint32_t id = 0;
      g_variant_get(body, "(u)", &id);
      ids.insert(id);
    }
    return message;
  }

  bool is_engines(std::uint32_t id) {
    std::lock_guard guard(lock);
    return ids.contains(id);
  }

  void closed(std::uint32_t id) {
    std::lock_guard guard(lock);
    ids.erase(id);
  }
};

EngineNotifications::EngineNotifications(std::string app_name, std::string desktop_entry,
                                         std::function<void()> on_click)
    : shown_(std::make_shared<Shown>(std::move(app_name), std::move(desktop_entry))), on_click_(std::move(on_click)) {
  support::GErrorPtr error;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, support::out(error));
  if (bus_ == nullptr) {
    support::log::lib().warn("no session bus for a service worker's notifications: {}",
                             error ? error->message : "unknown error");
    return;
  }
  // The filter holds the shared part until the connection lets go of it: it may still be
  // running on the bus's thread when this goes.
  filter_ = g_dbus_connection_add_filter(
      bus_,
      [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        return (*static_cast<std::shared_ptr<Shown>*>(data))->filter(message, incoming != FALSE);
      },
      new std::shared_ptr<Shown>(shown_), [](gpointer data) { delete static_cast<std::shared_ptr<Shown>*>(data); });
  // Only the service that owns the name speaks for it: the bus matches the sender.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
         gpointer data) {
        auto& self = *static_cast<EngineNotifications*>(data);
        const std::string_view name = signal;
        if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
          std::uint32_t id = 0;
          g_variant_get(parameters, "(u&s)", &id, nullptr);
          if (!self.shown_->is_engines(id)) return;
          support::log::lib().info("a service worker's notification was clicked");
          self.on_click_();
        } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
          std::uint32_t id = 0, reason = 0;
          g_variant_get(parameters, "(uu)", &id, &reason);
          self.shown_->closed(id);
        }
      },
      this, nullptr);
}

EngineNotifications::~EngineNotifications() {
  if (bus_ == nullptr) return;
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_dbus_connection_remove_filter(bus_, filter_);
  g_object_unref(bus_);
}

}  // namespace browsing
