#include "shell/local_content.h"

#include "context/content/file_type.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/percent.h"
#include "support/url/url.h"
#include "support/utf8.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace wick {
namespace {

// The path a request names: "index.html" for the root, otherwise the decoded path without
// its leading "/".
std::string request_path(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view raw = uri.starts_with(kLocalContentPrefix) ? uri.substr(kLocalContentPrefix.size()) : "";
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = support::valid_utf8(support::percent_decode(raw));
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

// Finds content for `path`, trying the page-like fallbacks before the built-in page.
// Returns the key that matched with its content.
std::optional<std::pair<std::string, std::string>> find_content(const std::string& path, const ContentLookup& lookup) {
  const std::array<std::pair<std::string, std::string_view>, 4> attempts = {{
      {"/" + path, "Asset `{}` not found; fallback to {}.html"},
      {"/" + path + ".html", "Asset `{}` not found; fallback to {}/index.html"},
      {"/" + path + "/index.html", "Asset `{}` not found; fallback to index.html"},
      {"/index.html", {}},
  }};
  for (const auto& [key, next_message] : attempts) {
    if (auto content = lookup(key)) return std::pair{key, std::move(*content)};
    if (!next_message.empty()) support::log::lib().debug(fmt::runtime(next_message), path, path);
  }
  return std::nullopt;
}

std::string_view type_for_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& [known, type] : kTypes)
    if (known == extension) return type;
  return "text/html";
}

// The type recognised from the content itself wins, except where recognition cannot tell
// (plain text, SVG, unknown bytes); then the requested path's extension decides.
std::string_view content_type(std::string_view path, std::string_view content) {
  const auto sniffed = context::sniff_content_type(content);
  if (!sniffed || *sniffed == "text/plain" || path.ends_with(".svg")) return type_for_extension(path);
  return *sniffed;
}

}  // namespace

LocalResponse serve_local_content(std::string_view request_uri, std::string_view allow_origin,
                                  const ContentLookup& lookup) {
  const std::string path = request_path(request_uri);
  auto found = find_content(path, lookup);
  if (!found) {
    std::string message = "asset not found: " + path;
    support::log::lib().error("{}", message);
    return {500, "text/plain", std::string(allow_origin), std::move(message)};
  }
  auto& [key, content] = *found;
  if (key.ends_with(".html")) content = support::valid_utf8(content);
  return {200, std::string(content_type(path, content)), std::string(allow_origin), std::move(content)};
}

std::string origin_of_start_url(std::string_view url) {
  auto parsed = support::url::parse(url);
  if (!parsed || !parsed->has_host() || parsed->hostname().empty()) return {};
  std::string origin = fmt::format("{}://{}", parsed->scheme(), parsed->hostname());
  if (auto port = parsed->port()) origin += fmt::format(":{}", *port);
  return origin;
}

void respond_local_content(WebKitURISchemeRequest* request, std::string_view allow_origin) {
  auto answer = serve_local_content(webkit_uri_scheme_request_get_uri(request), allow_origin);
  auto* body = new std::string(std::move(answer.body));
  support::GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                                      [](gpointer data) { delete static_cast<std::string*>(data); },
                                                      body));
  auto stream = support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = support::GRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (!answer.allow_origin.empty())
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", answer.allow_origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void register_local_content_scheme(WebKitWebContext* context, AllowOriginForView allow_origin_for_view) {
  const std::string scheme(kLocalContentScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        if (view == nullptr) {
          // Only web views make requests we can answer for; still, never leave one hanging.
          support::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no web view for the request"));
          webkit_uri_scheme_request_finish_error(request, error.get());
          return;
        }
        respond_local_content(request, (*static_cast<AllowOriginForView*>(data))(view));
      },
      new AllowOriginForView(std::move(allow_origin_for_view)),
      [](gpointer data) { delete static_cast<AllowOriginForView*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace wick
