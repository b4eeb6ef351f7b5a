/*
 * Answers a web view's request for local content with a status, a type and a body. The URI is cut
 * down to a path, the path is tried against the lookup under up to four keys, and what is found
 * gets its type and is handed to the scheme layer with the allowed origin. serve_local_content
 * does this without touching WebKit, so it works with whatever lookup it is given. The functions
 * after it carry its result to a real request and choose the origin for the view that asked. No
 * state is kept between requests.
 */
#include "shell/local_content.h"

#include "context/content/file_type.h"
#include "shell/custom_scheme.h"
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
  // The query and fragment go before decoding, so an escaped "?" stays part of the name:
  // "a%3Fb?x=1" asks for "a?b".
  uri = uri.substr(0, uri.find_first_of("?#"));
  // A URI outside the prefix leaves an empty path and so counts as the root.
  std::string_view raw = uri.starts_with(kLocalContentPrefix) ? uri.substr(kLocalContentPrefix.size()) : "";
  // "docs/" is looked up as "docs"; with the slash kept, the third key would be
  // "/docs//index.html".
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = support::valid_utf8(support::percent_decode(raw));
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

// Finds content for `path`, trying the page-like fallbacks before the built-in page.
// Returns the key that matched with its content.
std::optional<std::pair<std::string, std::string>> find_content(const std::string& path, const ContentLookup& lookup) {
  // Each message names the key tried after its own, so the last has none. For "docs" the keys are
  // "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  const std::array<std::pair<std::string, std::string_view>, 4> attempts = {{
      {"/" + path, "Asset `{}` not found; fallback to {}.html"},
      {"/" + path + ".html", "Asset `{}` not found; fallback to {}/index.html"},
      {"/" + path + "/index.html", "Asset `{}` not found; fallback to index.html"},
      {"/index.html", {}},
  }};
  for (const auto& [key, next_message] : attempts) {
    if (auto content = lookup(key)) return std::pair{key, std::move(*content)};
    // The path is passed twice for the messages with two placeholders; fmt ignores the spare
    // argument in the third.
    if (!next_message.empty()) support::log::lib().debug(fmt::runtime(next_message), path, path);
  }
  return std::nullopt;
}

// Matching is case-sensitive, and a path without a dot is compared whole. Whatever is not in the
// table is HTML, so a route such as "settings" that was answered with a page still displays as
// one.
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
  // Decided by the key that matched, not by the path: "docs" may have found "/docs.html". Other
  // content keeps its bytes as they are.
  if (key.ends_with(".html")) content = support::valid_utf8(content);
  // Braces evaluate their items from left to right, so the type is worked out before the content
  // is moved away.
  return {200, std::string(content_type(path, content)), std::string(allow_origin), std::move(content)};
}

std::string origin_of_start_url(std::string_view url) {
  auto parsed = support::url::parse(url);
  // An empty result makes respond_local_content leave the header out.
  if (!parsed || !parsed->has_host() || parsed->hostname().empty()) return {};
  std::string origin = fmt::format("{}://{}", parsed->scheme(), parsed->hostname());
  if (auto port = parsed->port()) origin += fmt::format(":{}", *port);
  return origin;
}

void respond_local_content(WebKitURISchemeRequest* request, std::string_view allow_origin) {
  auto answer = serve_local_content(webkit_uri_scheme_request_get_uri(request), allow_origin);
  SchemeResponse response{
      .status = answer.status, .content_type = std::move(answer.content_type), .body = std::move(answer.body)};
  if (!answer.allow_origin.empty()) response.headers.emplace_back("Access-Control-Allow-Origin", answer.allow_origin);
  finish_scheme_request(request, std::move(response));
}

void register_local_content_scheme(WebKitWebContext* context, AllowOriginForView allow_origin_for_view) {
  register_custom_scheme(context, kLocalContentScheme,
                         [allow_origin_for_view = std::move(allow_origin_for_view)](WebKitURISchemeRequest* request) {
                           WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
                           // Only web views make requests we can answer for; still, never leave one hanging.
                           if (view == nullptr)
                             return fail_scheme_request(request, G_IO_ERROR_NOT_FOUND, "no web view for the request");
                           // The origin is asked for at each request, so it can differ between
                           // views and over time.
                           respond_local_content(request, allow_origin_for_view(view));
                         });
}

}  // namespace wick
