#pragma once
// Whether the server of a web address can be reached now, for a failed load whose error does
// not say (a service worker's): one connection to the address's host and port, through the
// desktop's proxy as the engine's own would go, given up after a few seconds. Nothing is
// sent on it. UI thread.
#include "browsing/load_errors.h"

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace browsing {

// nullopt: the server took the connection; else how it could not be reached.
using ProbeAnswer = std::optional<UnreachableKind>;

// Connects to the server of `uri` (http or https) and calls `answered` on the UI thread with
// what came of it; never once `cancellable` is cancelled.
void probe_origin(const std::string& uri, GCancellable* cancellable, std::function<void(ProbeAnswer)> answered);

}  // namespace browsing
