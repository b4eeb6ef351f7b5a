/*
 * Connects WebKit's scheme requests to the bridge's dispatcher. serve_ipc_request reads the
 * method, headers and body, finishes the request at once when the parser already has a response,
 * and otherwise wraps it in a PendingRequest whose answer may come later from another thread.
 * Finishing and releasing such a request is posted back to the UI thread.
 */
#include "bridge/scheme_handler.h"

#include "bridge/scheme_request.h"
#include "shell/custom_scheme.h"
#include "shell/ui_thread.h"

#include <libsoup/soup.h>

#include <atomic>

namespace wick::bridge {
namespace {

Headers read_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  if (auto* soup = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
  }
  return headers;
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  // The returned stream belongs to the caller, so it is adopted without taking another reference.
  auto stream = support::GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return body;
  char chunk[64 * 1024];
  for (;;) {
    const gssize got = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (got <= 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  return body;
}

// A call in flight on the scheme transport. It answers at most once, from any thread; the
// request is finished and released on the UI thread. A call that is never answered (a
// wrong invoke key) ends as a failed load, so the engine lets go of it.
class PendingRequest {
 public:
  explicit PendingRequest(WebKitURISchemeRequest* request)
      : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))) {}
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  ~PendingRequest() {
    // The last owner may let go on any thread, hence the post. It captures the raw pointer and the
    // flag because this object is gone when it runs, and it gives back the constructor's
    // reference.
    ui::post([request = request_, answered = answered_.load()] {
      if (!answered) fail_scheme_request(request, G_IO_ERROR_CANCELLED, "the call was dropped");
      g_object_unref(request);
    });
  }

  void answer(SchemeResponse response) {
    // exchange returns the old value, so only the first of several answers goes on.
    if (answered_.exchange(true)) return;
    // A reference of its own for the posted work, so it does not depend on when the destructor's
    // is released.
    g_object_ref(request_);
    ui::post([request = request_, response = std::move(response)]() mutable {
      finish_scheme_request(request, std::move(response));
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::atomic<bool> answered_{false};
};

}  // namespace

void serve_ipc_request(WebKitURISchemeRequest* request, const std::shared_ptr<Page>& page, const Dispatch& dispatch) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method_name = method ? method : "GET";
  // Only a POST needs the page; other methods go on to the parser, which answers them itself.
  if (is_post(method_name) && !page) return finish_scheme_request(request, missing_webview_response());

  const std::string body = is_post(method_name) ? read_body(request) : std::string();
  auto parsed =
      parse_scheme_request(method_name, webkit_uri_scheme_request_get_uri(request), read_headers(request), body);
  if (auto* response = std::get_if<SchemeResponse>(&parsed))
    return finish_scheme_request(request, std::move(*response));

  // The responder shares ownership, so the request ends as dropped once the last copy of the
  // responder is gone without an answer.
  auto pending = std::make_shared<PendingRequest>(request);
  dispatch(std::move(std::get<InvokeRequest>(parsed)),
           [pending](const Answer& answer) { pending->answer(scheme_response(answer)); });
}

}  // namespace wick::bridge
