#pragma once
// Which failed loads mean that the server cannot be reached: only those get the offline page.
// A load that was cancelled, replaced by another or stopped at a policy decision says nothing
// about the server; the engine handles it as it does. A load a service worker failed says
// nothing by itself either: the worker fails alike when the network is down and when its
// own answer was cut short, so whether the server can be reached is found out (origin_probe.h).
#include <glib.h>

#include <optional>

namespace browsing {

enum class UnreachableKind {
  name_not_found,            // the host name did not resolve
  refused,                   // nothing listens at the address
  closed,                    // the connection was reset or closed before an answer
  timed_out,                 // no answer in time
  network_unreachable,       // this computer has no route out
  host_unreachable,          // no route to the server
  secure_connection_failed,  // the TLS handshake failed (untrusted certificates have their own signal)
};

// How the server could not be reached, from a failed load's error domain and code; nullopt
// when the error is no sign of an unreachable server.
std::optional<UnreachableKind> unreachable_kind(GQuark domain, int code);

// Whether a failed load's error comes from the service worker that answered it.
bool is_service_worker_error(GQuark domain);

}  // namespace browsing
