#pragma once
// The engine side of the "ipc" scheme: reads a WebKit scheme request, answers it with the
// pure parser's response or hands the call on, and finishes the request on every path.
#include "bridge/invoke.h"
#include "bridge/page.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

namespace wick::bridge {

using Dispatch = std::function<void(InvokeRequest, Responder)>;

// UI thread. `page` is the request's web view as the bridge knows it, or null when gone.
void serve_ipc_request(WebKitURISchemeRequest* request, const std::shared_ptr<Page>& page, const Dispatch& dispatch);

}  // namespace wick::bridge
