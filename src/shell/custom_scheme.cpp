/*
 * Connects C++ scheme handlers to WebKit. Registration stores a handler that WebKit calls for each
 * request of the scheme, and that handler ends the request through one of the two finishing
 * functions, with a full response or an error.
 */
#include "shell/custom_scheme.h"

#include "support/gobject_ptr.h"

#include <libsoup/soup.h>

#include <string>

namespace wick {

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The body moves into the bytes the stream reads, which free it when the engine is done.
  auto* body = new std::string(std::move(response.body));
  // The bytes point into the heap string without copying it, so the string must stay unchanged
  // until the free function, which gets the string object and not its data, deletes it.
  support::GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  auto stream = support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto answer = support::GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Append keeps repeated names as separate headers, where replace would leave only the last.
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    // Replace, so that content_type overrides a Content-Type already copied from the response's
    // headers.
    soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void fail_scheme_request(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
  support::GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void register_custom_scheme(WebKitWebContext* context, std::string_view scheme, SchemeServer serve) {
  const std::string name(scheme);
  // The handler lives on the heap because requests arrive long after this call returns; WebKit
  // deletes it through the last callback.
  webkit_web_context_register_uri_scheme(
      context, name.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) { (*static_cast<SchemeServer*>(data))(request); },
      new SchemeServer(std::move(serve)), [](gpointer data) { delete static_cast<SchemeServer*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace wick
