// Whether a server can be reached, by a connection to a loopback port that listens and to one
// that does not.
#include "browsing/origin_probe.h"
#include "support/gobject_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace browsing {
namespace {

// A loopback port with a listener, and one where nothing listens any more.
struct Ports {
  Ports() {
    listener = support::GRef<GSocketListener>::adopt(g_socket_listener_new());
    listening = g_socket_listener_add_any_inet_port(listener.get(), nullptr, nullptr);
    auto closing = support::GRef<GSocketListener>::adopt(g_socket_listener_new());
    closed = g_socket_listener_add_any_inet_port(closing.get(), nullptr, nullptr);
    g_socket_listener_close(closing.get());
  }
  support::GRef<GSocketListener> listener;
  guint16 listening = 0;
  guint16 closed = 0;
};

ProbeAnswer probe(const std::string& uri) {
  std::optional<ProbeAnswer> answer;
  probe_origin(uri, nullptr, [&answer](ProbeAnswer a) { answer = a; });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return *answer;
}

TEST(OriginProbe, AConnectionDecides) {
  const Ports ports;
  ASSERT_NE(ports.listening, 0);
  ASSERT_NE(ports.closed, 0);
  EXPECT_EQ(probe(fmt::format("http://127.0.0.1:{}/inbox?x=1", ports.listening)), std::nullopt);
  EXPECT_EQ(probe(fmt::format("https://127.0.0.1:{}/", ports.listening)), std::nullopt);  // nothing is sent
  EXPECT_EQ(probe(fmt::format("http://127.0.0.1:{}/inbox", ports.closed)), UnreachableKind::refused);
  EXPECT_EQ(probe("about:blank"), UnreachableKind::host_unreachable);
}

}  // namespace
}  // namespace browsing
