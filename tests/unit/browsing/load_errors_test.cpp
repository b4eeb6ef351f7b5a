// Which failed loads get the offline page.
#include "browsing/load_errors.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace browsing {
namespace {

using K = UnreachableKind;

// The decision needs the domain as well as the code, since code numbers have a meaning only within
// their own domain. Several codes may share one kind: both resolver errors count as a name not
// found, and both TLS errors as a failed secure connection.
TEST(LoadErrors, OnlyAnUnreachableServerGetsTheOfflinePage) {
  struct Case {
    GQuark domain;
    int code;
    std::optional<K> kind;
  };
  // The WebKit domains listed here give no kind, even for the transport and download network
  // errors. Within G_IO_ERROR the code decides: a refused connection has a kind, a cancelled or
  // general failure has none.
  const Case cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, K::name_not_found},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, K::name_not_found},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, K::refused},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, K::closed},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, K::timed_out},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, K::network_unreachable},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, K::host_unreachable},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, K::secure_connection_failed},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, K::secure_connection_failed},
      // Stopped, replaced or refused by the app or the engine: nothing wrong with the server.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
      {G_IO_ERROR, G_IO_ERROR_FAILED, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, std::nullopt},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, std::nullopt},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, std::nullopt},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, std::nullopt},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, std::nullopt},
  };
  // The domain is printed by name because a quark's number is assigned at run time and would say
  // little in a failure message.
  for (const auto& c : cases)
    EXPECT_EQ(unreachable_kind(c.domain, c.code), c.kind) << g_quark_to_string(c.domain) << " " << c.code;
}

}  // namespace
}  // namespace browsing
