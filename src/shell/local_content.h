#pragma once
// The `wick` local content scheme: serves the compiled-in content table to web views under
// wick://localhost/. Every request receives some content: a path with no entry of its own
// falls back, in the end, to the built-in page.
#include "context/content/content.h"
#include "shell/schemes.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wick {

struct LocalResponse {
  int status = 200;
  std::string content_type;
  std::string allow_origin;  // Access-Control-Allow-Origin; none is sent when empty
  std::string body;
};

// Finds content by key ("/index.html"); nothing when there is none.
using ContentLookup = std::function<std::optional<std::string>(std::string_view key)>;

// The whole answer to one request for `request_uri`, with content from `lookup`. Never fails: a request that finds
// nothing at all, which only undecodable stored content can cause, is answered with status 500.
LocalResponse serve_local_content(std::string_view request_uri, std::string_view allow_origin,
                                  const ContentLookup& lookup = context::lookup_content);

// scheme "://" host [":" port] of `url`, the port only when it is not the scheme's
// default; empty when `url` does not parse or has no host.
std::string origin_of_start_url(std::string_view url);

// Answers `request` with serve_local_content; always finishes it.
void respond_local_content(WebKitURISchemeRequest* request, std::string_view allow_origin);

// The Access-Control-Allow-Origin value for requests made by a web view.
using AllowOriginForView = std::function<std::string(WebKitWebView* view)>;

// Registers the scheme on `context` (once per context), secure and CORS-enabled so that
// pages from any origin may fetch it.
void register_local_content_scheme(WebKitWebContext* context, AllowOriginForView allow_origin_for_view);

}  // namespace wick
