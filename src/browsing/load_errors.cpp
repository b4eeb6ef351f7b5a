#include "browsing/load_errors.h"

#include <gio/gio.h>

namespace browsing {

std::optional<UnreachableKind> unreachable_kind(GQuark domain, int code) {
  if (domain == G_RESOLVER_ERROR) return UnreachableKind::name_not_found;
  if (domain == G_TLS_ERROR) return UnreachableKind::secure_connection_failed;
  if (domain != G_IO_ERROR) return std::nullopt;
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return UnreachableKind::refused;
    case G_IO_ERROR_CONNECTION_CLOSED:  // also a reset by the peer
      return UnreachableKind::closed;
    case G_IO_ERROR_TIMED_OUT:
      return UnreachableKind::timed_out;
    case G_IO_ERROR_NETWORK_UNREACHABLE:
      return UnreachableKind::network_unreachable;
    case G_IO_ERROR_HOST_UNREACHABLE:
      return UnreachableKind::host_unreachable;
    default:
      return std::nullopt;
  }
}

bool is_service_worker_error(GQuark domain) {
  // The engine names the domain of a worker's failed answer so; it has no constant for it.
  return domain == g_quark_from_static_string("WebKitServiceWorker");
}

}  // namespace browsing
