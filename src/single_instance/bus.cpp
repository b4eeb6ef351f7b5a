/*
 * Opens a session-bus connection and claims or gives up a name on it through blocking calls to the
 * bus driver. A name belongs to the connection that requested it, so release_name needs the same
 * connection as request_name. Failures to connect or claim come back as the GError's message.
 */
#include "single_instance/bus.h"

namespace single_instance {
namespace {

constexpr const char* kDriver = "org.freedesktop.DBus";
constexpr const char* kDriverPath = "/org/freedesktop/DBus";
// Without this flag the driver would queue the caller behind the present owner and answer 2, which
// request_name reports as a failure.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;

// Consumes the floating `body`. A reply of another type than (u) counts as an error too; a null
// result means `error` is set.
support::GVariantPtr call_driver(GDBusConnection* connection, const char* method, GVariant* body,
                                 support::GErrorPtr& error) {
  return support::GVariantPtr(g_dbus_connection_call_sync(connection, kDriver, kDriverPath, kDriver, method, body,
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                          support::out(error)));
}

}  // namespace

support::Result<support::GRef<GDBusConnection>> connect_session_bus() {
  support::GErrorPtr error;
  const support::GChars address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, support::out(error)));
  if (!address) return support::fail(error->message);
  // The message-bus flag makes GIO send the Hello call, without which the bus accepts no other
  // calls.
  auto connection = support::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, support::out(error)));
  if (!connection) return support::fail(error->message);
  return connection;
}

support::Result<NameRequest> request_name(GDBusConnection* connection, const std::string& name) {
  support::GErrorPtr error;
  const auto reply = call_driver(connection, "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), error);
  if (!reply) return support::fail(error->message);
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  // Any other code fails, including 4, the driver's answer when this connection already owns the
  // name.
  if (code == kPrimaryOwner) return NameRequest::owned;
  if (code == kExists) return NameRequest::taken;
  return support::fail("unexpected RequestName reply " + std::to_string(code));
}

void release_name(GDBusConnection* connection, const std::string& name) {
  support::GErrorPtr error;
  (void)call_driver(connection, "ReleaseName", g_variant_new("(s)", name.c_str()), error);
}

}  // namespace single_instance
