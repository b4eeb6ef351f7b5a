#include "bridge/scheme_handler.h"

#include "bridge/scheme_request.h"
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

void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  auto* bytes = new std::string(std::move(response.body));
  auto data = support::GBytesPtr(g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                            [](gpointer p) { delete static_cast<std::string*>(p); }, bytes));
  auto stream = support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(data.get()));
  auto* answer = webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(data.get())));
  webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), nullptr);
  if (!response.content_type.empty()) webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!response.content_type.empty()) soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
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
    ui::post([request = request_, answered = answered_.load()] {
      if (!answered) {
        support::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the call was dropped"));
        webkit_uri_scheme_request_finish_error(request, error.get());
      }
      g_object_unref(request);
    });
  }

  void answer(SchemeResponse response) {
    if (answered_.exchange(true)) return;
    g_object_ref(request_);
    ui::post([request = request_, response = std::move(response)]() mutable {
      finish(request, std::move(response));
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
  if (is_post(method_name) && !page) return finish(request, missing_webview_response());

  const std::string body = is_post(method_name) ? read_body(request) : std::string();
  auto parsed = parse_scheme_request(method_name, webkit_uri_scheme_request_get_uri(request), read_headers(request), body);
  if (auto* response = std::get_if<SchemeResponse>(&parsed)) return finish(request, std::move(*response));

  auto pending = std::make_shared<PendingRequest>(request);
  dispatch(std::move(std::get<InvokeRequest>(parsed)),
           [pending](Answer answer) { pending->answer(scheme_response(answer)); });
}

}  // namespace wick::bridge
