#include "single_instance/handover.h"

#include "single_instance/bus.h"
#include "support/utf8.h"

#include <filesystem>
#include <system_error>

namespace single_instance {
namespace {

// The call's argument list: (argv, cwd).
GVariant* hand_over_body(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<const gchar*> strv;
  strv.reserve(argv.size());
  for (const auto& arg : argv) strv.push_back(arg.c_str());
  GVariant* args = g_variant_new_strv(strv.data(), static_cast<gssize>(strv.size()));
  return g_variant_new("(@ass)", args, cwd.c_str());
}

enum class Answer { taken, unanswered, no_owner, not_taken };

Answer call_owner(GDBusConnection* connection, const ServiceNames& names, const std::vector<std::string>& argv,
                  const std::string& cwd, std::chrono::milliseconds limit) {
  support::GErrorPtr error;
  // Never auto-start: a name without an owner must answer as such at once.
  const support::GVariantPtr reply(
      g_dbus_connection_call_sync(connection, names.bus_name.c_str(), names.object_path.c_str(), kInterface, kMethod,
                                  hand_over_body(argv, cwd), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                  static_cast<int>(limit.count()), nullptr, support::out(error)));
  if (reply) return Answer::taken;
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Answer::unanswered;
  if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return Answer::no_owner;
  return Answer::not_taken;
}

// Counts the name's changes of owner, as the bus reports them on `connection`.
class OwnerChanges {
 public:
  OwnerChanges(GDBusConnection* connection, const std::string& name)
      : connection_(connection),
        subscription_(g_dbus_connection_signal_subscribe(
            connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            name.c_str(), G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
              ++*static_cast<unsigned*>(count);
            },
            &count_, nullptr)) {}
  OwnerChanges(const OwnerChanges&) = delete;
  OwnerChanges& operator=(const OwnerChanges&) = delete;
  ~OwnerChanges() { g_dbus_connection_signal_unsubscribe(connection_, subscription_); }

  unsigned count() const { return count_; }
  // Runs the connection's main context until the count passes `seen` or `until` comes;
  // false at `until`.
  bool wait_past(unsigned seen, std::chrono::steady_clock::time_point until) const {
    GMainContext* context = g_main_context_get_thread_default();
    while (count_ == seen) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      GSource* timeout = g_timeout_source_new(static_cast<guint>(left.count()));
      g_source_set_callback(
          timeout, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timeout, context);
      g_main_context_iteration(context, TRUE);
      g_source_destroy(timeout);
      g_source_unref(timeout);
    }
    return true;
  }

 private:
  GDBusConnection* connection_;
  guint subscription_;
  unsigned count_ = 0;
};

}  // namespace

std::vector<std::string> launch_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> valid;
  valid.reserve(args.size());
  for (const auto& arg : args) valid.push_back(support::valid_utf8(arg));
  return valid;
}

std::string working_directory() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (error || !g_utf8_validate(cwd.c_str(), static_cast<gssize>(cwd.native().size()), nullptr)) return {};
  return cwd.native();
}

std::string launch_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = g_getenv(name); token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr))
      return token;
  return {};
}

namespace {

// The token is offered on the connection the hand-over follows on, so the owner has it before
// the hand-over, and knows it by the same sender. An owner of a version without the offer
// answers with an error, ignored here: the hand-over goes on as before, with no token.
void offer_activation_token(GDBusConnection* connection, const ServiceNames& names, const std::string& token) {
  if (token.empty()) return;
  const support::GVariantPtr reply(g_dbus_connection_call_sync(
      connection, names.bus_name.c_str(), names.object_path.c_str(), kActivationInterface, kActivationMethod,
      g_variant_new("(s)", token.c_str()), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr));
}

}  // namespace

support::Result<> hand_over(const ServiceNames& names, const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& activation_token) {
  auto connection = connect_session_bus();
  if (!connection) return support::error_of(connection);
  offer_activation_token(connection->get(), names, activation_token);
  support::GErrorPtr error;
  // No time limit of our own: the bus's reply timeout bounds the wait. Never auto-start: a
  // name without an owner must answer as such at once.
  const support::GVariantPtr reply(
      g_dbus_connection_call_sync(connection->get(), names.bus_name.c_str(), names.object_path.c_str(), kInterface,
                                  kMethod, hand_over_body(argv, cwd), G_VARIANT_TYPE_UNIT,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, support::out(error)));
  g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  if (!reply) return support::fail(error->message);
  return {};
}

bool hand_over_to_running_instance(const ServiceNames& names, const std::vector<std::string>& argv,
                                   const std::string& cwd, const std::string& activation_token, HandOverLimits limits) {
  // The connection dispatches its signals on a context of this call's own.
  const support::GMainContextPtr context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  bool taken = false;
  if (auto connection = connect_session_bus()) {
    {
      const OwnerChanges changes(connection->get(), names.bus_name);
      const auto until = std::chrono::steady_clock::now() + limits.next_owner;
      for (;;) {
        const unsigned seen = changes.count();
        // Offered again to each owner: a new one knows nothing of an offer to the one before.
        offer_activation_token(connection->get(), names, activation_token);
        const auto answer = call_owner(connection->get(), names, argv, cwd, limits.answer);
        if (answer != Answer::not_taken) {
          taken = answer != Answer::no_owner;
          break;
        }
        if (!changes.wait_past(seen, until)) break;
      }
    }
    g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  }
  g_main_context_pop_thread_default(context.get());
  return taken;
}

}  // namespace single_instance
