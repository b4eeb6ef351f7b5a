/*
 * Gives a test a D-Bus daemon that no desktop session shares, so names claimed by the code under
 * test and by child processes meet there and nowhere else. SetUp works in a fixed order, as each
 * step feeds the next: the daemon starts, its printed address goes into the environment, and the
 * client connects to it. Tests then look at the bus through name_has_owner() and call(), which
 * both use that client.
 */
#pragma once
// A session bus of the test's own: a dbus-daemon started for the test and announced through
// DBUS_SESSION_BUS_ADDRESS, plus a plain client connection for probing it.
#include "support/gobject_ptr.h"
#include "support/scoped_env.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    support::GErrorPtr error;
    // With --nofork the daemon stays the direct child, so the kill and wait in TearDown reach the
    // daemon itself.
    daemon_ = support::GRef<GSubprocess>::adopt(g_subprocess_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        support::out(error), "dbus-daemon", "--session", "--nofork", "--print-address", nullptr));
    ASSERT_TRUE(daemon_) << error->message;
    auto lines =
        support::GRef<GDataInputStream>::adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
    // Blocks until the daemon has printed a line. If it exits first, the result is null with no
    // error set, hence the fixed message below.
    const support::GChars address(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, support::out(error)));
    ASSERT_TRUE(address) << "dbus-daemon printed no address";
    address_ = address.get();
    env_.set("DBUS_SESSION_BUS_ADDRESS", address_);

    client_ = support::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, support::out(error)));
    ASSERT_TRUE(client_) << error->message;
  }

  // Also runs after an ASSERT has stopped SetUp halfway, so either member may still be null.
  void TearDown() override {
    if (client_) g_dbus_connection_close_sync(client_.get(), nullptr, nullptr);
    if (daemon_) {
      g_subprocess_force_exit(daemon_.get());
      g_subprocess_wait(daemon_.get(), nullptr, nullptr);
    }
  }

  // A failed call counts as "no owner".
  bool name_has_owner(const std::string& name) {
    const support::GVariantPtr reply(g_dbus_connection_call_sync(
        client_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
  }

  // Calls a method and answers with the D-Bus error name, or "" on success.
  std::string call(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& member, GVariant* body, std::string* reply_text = nullptr) {
    support::GErrorPtr error;
    const support::GVariantPtr reply(
        g_dbus_connection_call_sync(client_.get(), destination.c_str(), path.c_str(), interface.c_str(), member.c_str(),
                                    body, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, support::out(error)));
    if (reply && reply_text) {
      const support::GChars text(g_variant_print(reply.get(), FALSE));
      *reply_text = text.get();
    }
    if (reply) return "";
    const support::GChars name(g_dbus_error_get_remote_error(error.get()));
    // Failures without a D-Bus name, such as the 5000 ms timeout, stay distinct from success,
    // which is "".
    return name ? name.get() : std::string("<local error: ") + error->message + ">";
  }

  std::string address_;
  testing_env::ScopedEnv env_;
  support::GRef<GSubprocess> daemon_;
  support::GRef<GDBusConnection> client_;
};
