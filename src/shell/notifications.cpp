#include "shell/notifications.h"

#include "support/gobject_ptr.h"
#include "support/log.h"

namespace wick {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

// What a Notify call carries to its reply.
struct Shown {
  std::weak_ptr<Notifications> owner;
  Notifications::OnAction on_action;
  Notifications::OnShown on_shown;
};

}  // namespace

Notifications::~Notifications() {
  if (bus_ == nullptr) return;
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

GDBusConnection* Notifications::bus() {
  if (bus_ != nullptr || bus_failed_) return bus_;
  // A connection of its own: the process's shared one carries the engine's notifications,
  // which browsing/engine_notifications.h rewrites.
  support::GErrorPtr error;
  support::GChars address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, support::out(error)));
  if (address)
    bus_ = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, support::out(error));
  if (bus_ == nullptr) {
    bus_failed_ = true;
    support::log::lib().warn("no session bus for notifications: {}", error ? error->message : "unknown error");
    return nullptr;
  }
  // Only the service that owns the name speaks for it: the bus matches the sender.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
         gpointer data) { static_cast<Notifications*>(data)->on_signal(signal, parameters); },
      this, nullptr);
  return bus_;
}

namespace {

// A notification's text comes from pages and servers: a bubble shows a few lines, and a
// service keeps what it is sent. Longer text is cut at a character, with an ellipsis.
constexpr glong kSummaryChars = 200;
constexpr glong kBodyChars = 1000;

std::string bounded(const std::string& text, glong max_chars) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) ||
      g_utf8_strlen(text.c_str(), -1) <= max_chars)
    return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), max_chars - 1);
  return std::string(text.c_str(), end) + "…";
}

}  // namespace

void Notifications::show(const Message& message, OnAction on_action, OnShown on_shown) {
  GDBusConnection* connection = bus();
  if (connection == nullptr) return;
  GVariantBuilder action_list;
  g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
  for (const auto& action : message.actions) {
    g_variant_builder_add(&action_list, "s", action.key.c_str());
    g_variant_builder_add(&action_list, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!message.category.empty())
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(message.category.c_str()));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  const auto summary = bounded(message.summary, kSummaryChars);
  support::GChars escaped(g_markup_escape_text(bounded(message.body, kBodyChars).c_str(), -1));
  auto* pending = new Shown{weak_from_this(), std::move(on_action), std::move(on_shown)};
  g_dbus_connection_call(
      connection, kService, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), message.replaces, desktop_entry_.c_str(), summary.c_str(),
                    escaped.get(), &action_list, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
        support::GErrorPtr error;
        support::GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, support::out(error)));
        if (!reply) {
          support::log::lib().info("no desktop notification shown: {}", error ? error->message : "no reply");
          return;
        }
        std::uint32_t id = 0;
        g_variant_get(reply.get(), "(u)", &id);
        if (auto owner = shown->owner.lock()) owner->remember_action(id, std::move(shown->on_action));
        if (shown->on_shown) shown->on_shown(id);
      },
      pending);
}

void Notifications::remember_action(std::uint32_t id, OnAction on_action) { shown_[id] = std::move(on_action); }

void Notifications::on_signal(std::string_view name, GVariant* parameters) {
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    if (auto it = shown_.find(id); it != shown_.end()) it->second(key);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    shown_.erase(id);
  }
}

}  // namespace wick
