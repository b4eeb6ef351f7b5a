/*
 * Parses calls that arrive as scheme requests and builds the responses, without touching the
 * engine. parse_scheme_request answers preflights and wrong methods directly and hands a POST to
 * read_request, which checks the command, ids, invoke key, origin and body in that order; the
 * first failure becomes a plain-text 500. scheme_response turns a command's answer into a
 * response. Responses are all passed through with_cors, since a page could not read them
 * otherwise.
 */
#include "bridge/scheme_request.h"

#include "bridge/page_url.h"
#include "bridge/scripts.h"
#include "bridge/text.h"
#include "support/decimal.h"
#include "support/json_text.h"
#include "support/percent.h"
#include "support/utf8.h"

#include <algorithm>

namespace wick::bridge {
namespace {

// Every answer of the handler, whatever its status, lets any page read it and its status.
SchemeResponse with_cors(SchemeResponse response) {
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  // Scripts cannot see a custom header of a cross-origin response unless it is listed here, and
  // Wick-Response tells them whether the call succeeded.
  response.headers.emplace_back("Access-Control-Expose-Headers", "Wick-Response");
  return response;
}

SchemeResponse text_response(int status, std::string body) {
  return with_cors({status, "text/plain", {}, std::move(body)});
}

// A header value is text when it holds only visible ASCII, spaces and tabs.
bool is_text(std::string_view value) {
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7e.
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

// `lower_name` must already be in lower case, since only the header's own name is converted. The
// first match wins, and the pointer is valid as long as `headers` is.
const std::string* find_header(const Headers& headers, std::string_view lower_name) {
  for (const auto& [name, value] : headers)
    if (ascii_lower(name) == lower_name) return &value;
  return nullptr;
}

// A numbered header of the call (callback or error id).
support::Result<std::uint32_t> id_header(const Headers& headers, std::string_view name) {
  // The name is lowered only for the lookup; the failure texts keep its usual spelling.
  const auto* value = find_header(headers, ascii_lower(name));
  if (value == nullptr) return support::fail("missing " + std::string(name) + " header");
  if (!is_text(*value)) return support::fail(std::string(name) + " header value must be a string");
  auto id = support::parse_u32(*value);
  if (!id) return support::fail(std::string(name) + " header value must be a numeric string");
  return *id;
}

// "/" is among the specials, so mime_essence, which cuts at the first slash, refuses "a/b/c". The
// empty check refuses "text/".
bool is_token(std::string_view text) {
  static constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?={} \t";
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return c > 0x20 && c < 0x7f && kSpecials.find(c) == std::string_view::npos;
  });
}

// The MIME essence (type/subtype, lower case) of a Content-Type value, or nothing when the
// value is not a MIME type.
std::optional<std::string> mime_essence(std::string_view value) {
  if (!is_text(value)) return std::nullopt;
  // Parameters are cut off before the check: "Application/JSON; charset=utf-8" gives
  // "application/json". Without a semicolon, find gives npos and the whole value is used.
  const auto essence = trim(value.substr(0, value.find(';')));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos || !is_token(essence.substr(0, slash)) || !is_token(essence.substr(slash + 1)))
    return std::nullopt;
  return ascii_lower(essence);
}

support::Result<Body> read_body(const Headers& headers, std::string_view body) {
  // Applies when there is no Content-Type header at all; one that cannot be parsed is a failure
  // instead.
  std::string essence = "application/octet-stream";
  if (const auto* type = find_header(headers, "content-type")) {
    auto parsed = mime_essence(*type);
    if (!parsed) return support::fail("unknown content type");
    essence = std::move(*parsed);
  }
  if (essence == "application/octet-stream") return Body(Bytes(body.begin(), body.end()));
  if (essence == "application/json") {
    // An empty body is not valid JSON, so it is taken as null before the parser sees it, which
    // lets a page call without a payload.
    if (body.empty()) return Body(nlohmann::json(nullptr));
    auto value = support::read_json(body);
    if (!value) return support::error_of(value);
    return Body(std::move(*value));
  }
  return support::fail("content type " + essence + " is not implemented");
}

support::Result<InvokeRequest> read_request(std::string_view uri, const Headers& headers, std::string_view body) {
  InvokeRequest request;
  // The path names the command: "/open%20file" becomes "open file". Decoding can yield arbitrary
  // bytes, so the result goes through valid_utf8, and only one leading slash is removed.
  request.command = support::valid_utf8(support::percent_decode(uri_path(uri)));
  if (request.command.starts_with('/')) request.command.erase(0, 1);

  auto callback = id_header(headers, "Wick-Callback");
  if (!callback) return support::error_of(callback);
  request.callback = *callback;
  auto error = id_header(headers, "Wick-Error");
  if (!error) return support::error_of(error);
  request.error = *error;

  const auto* key = find_header(headers, "wick-invoke-key");
  if (key == nullptr) return support::fail("missing Wick-Invoke-Key header");
  if (!is_text(*key)) return support::fail("Wick-Invoke-Key header value must be a string");
  request.invoke_key = *key;

  const auto* origin = find_header(headers, "origin");
  if (origin == nullptr) return support::fail("missing Origin header");
  if (!is_text(*origin)) return support::fail("Origin header value must be a string");
  // Parsed only to check it; the request keeps the header's text as it came.
  if (!parse_page_url(*origin)) return support::fail("Origin header is not a valid URL");
  request.origin = *origin;

  auto payload = read_body(headers, body);
  if (!payload) return support::error_of(payload);
  request.body = std::move(*payload);

  // Names are lowered as in parse_message, so a command finds a header under the same key on both
  // transports.
  for (const auto& [name, value] : headers) request.headers[ascii_lower(name)] = value;
  return request;
}

}  // namespace

bool is_post(std::string_view method) { return method == "POST"; }

std::variant<SchemeResponse, InvokeRequest> parse_scheme_request(std::string_view method, std::string_view uri,
                                                                 const Headers& headers, std::string_view body) {
  // Handled before read_request because a preflight carries none of the call's headers and would
  // fail there. Its empty body and content type are intended.
  if (method == "OPTIONS") {
    SchemeResponse preflight{200, "", {{"Access-Control-Allow-Headers", "*"}}, ""};
    return with_cors(std::move(preflight));
  }
  if (!is_post(method)) return text_response(405, "only POST and OPTIONS are allowed");
  auto request = read_request(uri, headers, body);
  if (!request) return text_response(500, request.error().message);
  return std::move(*request);
}

SchemeResponse missing_webview_response() { return text_response(500, "failed to acquire webview reference"); }

SchemeResponse scheme_response(const Answer& answer) {
  SchemeResponse response;
  // A failed command is told by this header, not by a status set here, so the page can tell it
  // from the 500 of a request that could not be read.
  response.headers.emplace_back("Wick-Response", answer.ok ? "ok" : "error");
  // Bytes go out unchanged and all else as JSON, so the content type tells the page how to read
  // the body.
  if (const auto* bytes = std::get_if<Bytes>(&answer.value)) {
    response.content_type = "application/octet-stream";
    response.body.assign(bytes->begin(), bytes->end());
  } else {
    response.content_type = "application/json";
    response.body = support::write_json(std::get<Json>(answer.value));
  }
  return with_cors(std::move(response));
}

}  // namespace wick::bridge
