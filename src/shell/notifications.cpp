/*
 * Sends desktop notifications over the session bus and runs the matching action when the service
 * reports a click. show builds the call, with_connection waits for the bus and subscribes to the
 * signals, and send files the action in owners_ under the id in the service's reply. on_signal
 * then looks that id up. The two maps are touched on the UI thread alone, while calls_ is shared
 * with other threads under calls_lock_. Asynchronous steps hold weak pointers, so the object must
 * be owned by a shared_ptr.
 */
#include "shell/notifications.h"

#include "shell/session_bus.h"
#include "shell/ui_thread.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/notification_text.h"

namespace wick {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

// What a Notify call carries to its reply.
struct Shown {
  // Weak, so a call still waiting for its reply does not keep the object alive.
  std::weak_ptr<Notifications> owner;
  GDBusMessage* call;  // held until the reply
  Notifications::OnAction on_action;
  Notifications::OnShown on_shown;
};

}  // namespace

Notifications::~Notifications() {
  // The subscription holds a bare this, so it must end before the object does. An id of 0 means no
  // subscription was made.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(subscribed_, subscription_);
}

// If the object is gone by the time the bus is there, `use` is dropped without being called.
void Notifications::with_connection(std::function<void(GDBusConnection*)> use) {
  with_session_bus([weak = weak_from_this(), use = std::move(use)](GDBusConnection* connection) {
    auto self = weak.lock();
    if (!self) return;
    // Subscribing comes before `use`, so the signals for whatever `use` sends are already listened
    // for.
    self->subscribe(connection);
    use(connection);
  });
}

void Notifications::subscribe(GDBusConnection* connection) {
  // Runs on every with_connection call, and only the first one subscribes; a second subscription
  // would deliver each signal twice.
  if (subscription_ != 0) return;
  subscribed_ = connection;
  // Only the service that owns the name speaks for it: the bus matches the sender. Every
  // signal of the service comes here once and goes to the owner of its notification.
  subscription_ = g_dbus_connection_signal_subscribe(
      connection, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
         gpointer data) { static_cast<Notifications*>(data)->on_signal(signal, parameters); },
      this, nullptr);
}

void Notifications::show(const Message& message, OnAction on_action, OnShown on_shown) {
  GVariantBuilder action_list;
  g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
  // The service takes actions as one flat list of alternating keys and labels: two actions make
  // four strings.
  for (const auto& action : message.actions) {
    g_variant_builder_add(&action_list, "s", action.key.c_str());
    g_variant_builder_add(&action_list, "s", action.label.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!message.category.empty())
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(message.category.c_str()));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_entry_.c_str()));
  const auto summary = support::notification_summary(message.summary);
  const auto body = support::notification_body(message.body);
  auto call = support::GRef<GDBusMessage>::adopt(g_dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
  // The desktop entry's name fills the icon field, a `replaces` of 0 asks for a new notification,
  // and the final -1 leaves the display time to the service. Building the value consumes both
  // builders.
  g_dbus_message_set_body(call.get(),
                          g_variant_new("(susssasa{sv}i)", app_name_.c_str(), message.replaces, desktop_entry_.c_str(),
                                        summary.c_str(), body.c_str(), &action_list, &hints, -1));
  with_connection([weak = weak_from_this(), call = std::move(call), on_action = std::move(on_action),
                   on_shown = std::move(on_shown)](GDBusConnection* connection) mutable {
    if (auto self = weak.lock()) self->send(connection, call.get(), std::move(on_action), std::move(on_shown));
  });
}

void Notifications::send(GDBusConnection* connection, GDBusMessage* call, OnAction on_action, OnShown on_shown) {
  {
    // Marked before it leaves: the connection's filters see it on the bus's own thread.
    std::lock_guard guard(calls_lock_);
    calls_.insert(call);
  }
  // The extra reference keeps the message's address from being reused while calls_ still contains
  // it; the reply callback takes this struct and that reference over.
  auto* pending =
      new Shown{weak_from_this(), G_DBUS_MESSAGE(g_object_ref(call)), std::move(on_action), std::move(on_shown)};
  g_dbus_connection_send_message_with_reply(
      connection, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
        const auto sent = support::GRef<GDBusMessage>::adopt(shown->call);
        auto owner = shown->owner.lock();
        if (owner) {
          std::lock_guard guard(owner->calls_lock_);
          // Erased while `sent` still holds the message, and before the early returns below, so a
          // failed call leaves the set too.
          owner->calls_.erase(sent.get());
        }
        support::GErrorPtr error;
        const auto reply = support::GRef<GDBusMessage>::adopt(
            g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, support::out(error)));
        // An error answer from the service arrives as an ordinary reply message, so it is turned
        // into an error here; a null reply means the send itself failed and `error` is already
        // filled.
        if (reply && g_dbus_message_to_gerror(reply.get(), support::out(error))) {
          support::log::lib().info("no desktop notification shown: {}", error->message);
          return;
        }
        GVariant* body = reply ? g_dbus_message_get_body(reply.get()) : nullptr;
        if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
          support::log::lib().info("no desktop notification shown: {}", error ? error->message : "no reply");
          return;
        }
        std::uint32_t id = 0;
        g_variant_get(body, "(u)", &id);
        // Assignment rather than insertion: a notification that replaces another keeps its id, and
        // the new action must take over from the old one.
        if (owner) owner->owners_[id] = std::move(shown->on_action);
        if (shown->on_shown) shown->on_shown(id);
      },
      pending);
}

void Notifications::claim(std::uint32_t id, OnAction on_action) {
  // owners_ has no lock, so the write is posted to the UI thread instead of being done on the
  // caller's.
  ui::post([weak = weak_from_this(), id, on_action = std::move(on_action)]() mutable {
    if (auto self = weak.lock()) self->owners_[id] = std::move(on_action);
  });
}

bool Notifications::is_own_call(GDBusMessage* message) const {
  std::lock_guard guard(calls_lock_);
  // Compares addresses: true for the very message object given to send, until its reply is
  // handled.
  return calls_.contains(message);
}

void Notifications::on_signal(std::string_view name, GVariant* parameters) {
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    // Taken out before the owner is looked up, so a token serves one click at most.
    auto token = activation_tokens_.extract(id);
    auto it = owners_.find(id);
    if (it == owners_.end()) return;
    // The token is the compositor's proof that the user clicked: a window the action brings
    // forward presents it. One the action did not use is not left for a later request.
    if (token) hold_activation_token_(std::move(token.mapped()));
    it->second(key);
    if (token) hold_activation_token_({});
  } else if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const char* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // Tokens for notifications nobody here owns are dropped, or they would pile up.
    if (owners_.contains(id)) activation_tokens_[id] = token;
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    // A closed notification's id may be given out again, so neither its action nor an unused token
    // may stay behind.
    owners_.erase(id);
    activation_tokens_.erase(id);
  }
}

}  // namespace wick
