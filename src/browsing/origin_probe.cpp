#include "browsing/origin_probe.h"

#include "support/gobject_ptr.h"
#include "support/url/url.h"

#include <memory>
#include <utility>

namespace browsing {
namespace {

// Long enough for a server across the world, short enough that the person is not left with
// the old page while the app wonders.
constexpr guint kProbeSeconds = 5;

}  // namespace

void probe_origin(const std::string& uri, GCancellable* cancellable, std::function<void(ProbeAnswer)> answered) {
  const auto url = support::url::parse(uri);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
    answered(UnreachableKind::host_unreachable);
    return;
  }
  const guint16 default_port = url->scheme() == "https" ? 443 : 80;
  auto client = support::GRef<GSocketClient>::adopt(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), kProbeSeconds);
  auto waiting = std::make_unique<std::function<void(ProbeAnswer)>>(std::move(answered));
  g_socket_client_connect_to_uri_async(
      client.get(), url->href().c_str(), default_port, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::function<void(ProbeAnswer)>> asker(
            static_cast<std::function<void(ProbeAnswer)>*>(data));
        support::GErrorPtr error;
        const auto connection = support::GRef<GSocketConnection>::adopt(
            g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, support::out(error)));
        if (connection) {
          (*asker)(std::nullopt);
          return;
        }
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // whoever asked is gone
        // A failure the table does not know (a proxy's, say) still means no way through.
        (*asker)(unreachable_kind(error->domain, error->code).value_or(UnreachableKind::host_unreachable));
      },
      waiting.release());
}

}  // namespace browsing
