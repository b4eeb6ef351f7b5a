#pragma once
// The engine side of the shell's custom schemes: registering one on a web context and
// finishing its requests. Every request is finished exactly once, on the UI thread, with an
// answer or an error, so the engine never keeps one waiting.
#include "shell/scheme_response.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

namespace wick {

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response);
// Ends a request no answer will come for (a failed load for the page).
void fail_scheme_request(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message);

// Serves the requests of one scheme; it must finish each, now or later.
using SchemeServer = std::function<void(WebKitURISchemeRequest* request)>;

// Registers `scheme` on `context` (once per context), secure and CORS-enabled so that pages
// of any origin may fetch it.
void register_custom_scheme(WebKitWebContext* context, std::string_view scheme, SchemeServer serve);

}  // namespace wick
