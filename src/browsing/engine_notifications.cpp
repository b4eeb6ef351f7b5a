#include "browsing/engine_notifications.h"

#include "browsing/notification_rate.h"
#include "browsing/notify_rewrite.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

#include <cstdint>
#include <mutex>
#include <set>

namespace browsing {
namespace {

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

struct EngineNotifications::Calls {
  const std::shared_ptr<wick::Notifications> notifications;
  const std::function<void()> on_click;
  std::mutex lock;
  std::set<std::uint32_t> serials;  // of the engine's Notify calls still without a reply
  // A worker may notify as often as a page of its origin: the engine lets workers of the app's
  // origin alone show notifications, so they share one budget. What comes faster is dropped
  // before it reaches the service; the engine's call then goes unanswered, as with no service.
  NotificationRate rate;

  // On the connection's worker thread, for every message in and out.
  GDBusMessage* filter(GDBusMessage* message, bool incoming) {
    if (!incoming) {
      if (!is_notify_call(message) || notifications->is_own_call(message)) return message;
      auto arguments = as_app_notification(g_dbus_message_get_body(message), notifications->app_name(),
                                           notifications->desktop_entry());
      if (!arguments) return message;
      {
        std::lock_guard guard(lock);
        if (!rate.take_turn("service worker", g_get_monotonic_time())) {
          support::log::lib().info("dropped a service worker's notification: more than {} in {} s",
                                   NotificationRate::kBurst, NotificationRate::kWindow / 1'000'000);
          g_object_unref(message);
          return nullptr;
        }
      }
      // The message is locked once sent; the copy keeps its serial, so the reply still finds it.
      support::GErrorPtr error;
      GDBusMessage* copy = g_dbus_message_copy(message, support::out(error));
      if (copy == nullptr) return message;
      g_dbus_message_set_body(copy, arguments.get());
      std::lock_guard guard(lock);
      serials.insert(g_dbus_message_get_serial(copy));
      g_object_unref(message);
      return copy;
    }
    const auto type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
    {
      std::lock_guard guard(lock);
      if (serials.erase(g_dbus_message_get_reply_serial(message)) == 0) return message;
    }
    GVariant* body = g_dbus_message_get_body(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN || body == nullptr ||
        !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")))
      return message;
    std::uint32_t id = 0;
    g_variant_get(body, "(u)", &id);
    notifications->claim(id, [on_click = on_click](std::string_view) {
      support::log::lib().info("a service worker's notification was clicked");
      on_click();
    });
    return message;
  }
};

EngineNotifications::EngineNotifications(const std::shared_ptr<wick::Notifications>& notifications,
                                         std::function<void()> on_click)
    : calls_(std::make_shared<Calls>(notifications, std::move(on_click))) {
  notifications->with_connection([this, alive = std::weak_ptr<Calls>(calls_)](GDBusConnection* bus) {
    if (alive.expired()) return;
    bus_ = support::GRef<GDBusConnection>::ref(bus);
    // The filter holds the shared part until the connection lets go of it: it may still be
    // running on the bus's thread when this goes.
    filter_ = g_dbus_connection_add_filter(
        bus,
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
          return (*static_cast<std::shared_ptr<Calls>*>(data))->filter(message, incoming != FALSE);
        },
        new std::shared_ptr<Calls>(calls_), [](gpointer data) { delete static_cast<std::shared_ptr<Calls>*>(data); });
  });
}

EngineNotifications::~EngineNotifications() {
  if (bus_) g_dbus_connection_remove_filter(bus_.get(), filter_);
}

}  // namespace browsing
