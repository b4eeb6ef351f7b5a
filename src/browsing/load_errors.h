#pragma once
// Which failed loads mean that the server cannot be reached: only those get the offline page.
// A load that was cancelled, replaced by another, stopped at a policy decision or answered
// by a service worker says nothing about the server; the engine handles it as it does.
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

}  // namespace browsing
