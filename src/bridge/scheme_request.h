#pragma once
// The "ipc" scheme transport without the engine: a request (method, URI, headers, body)
// becomes either an immediate response or a command call, and an answer becomes a response.
// Pure functions, so every status and message is testable and the parser fuzzable.
#include "bridge/invoke.h"
#include "shell/scheme_response.h"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wick::bridge {

using Headers = std::vector<std::pair<std::string, std::string>>;

// OPTIONS and other methods are answered at once; a POST needs its web view, which only
// the engine glue can find, before parse_scheme_request reads it.
bool is_post(std::string_view method);

// The answer to a request on the "ipc" scheme, or the call it carries.
std::variant<SchemeResponse, InvokeRequest> parse_scheme_request(std::string_view method, std::string_view uri,
                                                                 const Headers& headers, std::string_view body);

// The 500 answer when the request's web view is gone.
SchemeResponse missing_webview_response();

SchemeResponse scheme_response(const Answer& answer);

}  // namespace wick::bridge
