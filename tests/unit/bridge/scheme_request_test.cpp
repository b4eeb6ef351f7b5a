// The "ipc" scheme's request handling without the engine: statuses, headers, messages.
#include "bridge/scheme_request.h"

#include <gtest/gtest.h>

namespace wick::bridge {
namespace {

// Checks how a request to the scheme becomes either an InvokeRequest or a finished SchemeResponse,
// and how answers become responses. The tests start from the complete header set built here and
// change one thing at a time through with(), so a refusal has a single cause. response_of()
// unwraps the refusals, and expect_cors() checks the headers that let a page read them.
Headers valid_headers() {
  return {{"Wick-Callback", "12"},
          {"Wick-Error", "+13"},
          {"Wick-Invoke-Key", "key"},
          {"Origin", "wick://localhost"},
          {"Content-Type", "application/json"}};
}

// Takes the headers by copy, drops the named one and adds it again if there is a value. Thus
// nullopt means a missing header and "" a present but empty one, which give different messages.
// The name must match in case.
Headers with(Headers headers, const std::string& name, std::optional<std::string> value) {
  std::erase_if(headers, [&](const auto& h) { return h.first == name; });
  if (value) headers.emplace_back(name, *value);
  return headers;
}

std::string header(const SchemeResponse& response, std::string_view name) {
  for (const auto& [n, v] : response.headers)
    if (n == name) return v;
  return "<none>";
}

// Errors need these too: without the first header a page of another origin cannot read the
// response at all, and without the second its fetch hides Wick-Response.
void expect_cors(const SchemeResponse& response) {
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(response, "Access-Control-Expose-Headers"), "Wick-Response");
}

// If the request was accepted after all, this records the failure and returns an empty response,
// so the test can go on.
SchemeResponse response_of(std::variant<SchemeResponse, InvokeRequest> result) {
  EXPECT_TRUE(std::holds_alternative<SchemeResponse>(result));
  return std::holds_alternative<SchemeResponse>(result) ? std::get<SchemeResponse>(result) : SchemeResponse{};
}

// No headers are passed, so the preflight must be answered before any header is checked.
TEST(SchemeRequest, OptionsIsAPreflightAnswer) {
  auto response = response_of(parse_scheme_request("OPTIONS", "ipc://localhost/x", {}, ""));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(header(response, "Access-Control-Allow-Headers"), "*");
  expect_cors(response);
}

// Headers and body are valid, so only the method is at fault. Lower-case "post" is refused because
// the comparison minds case.
TEST(SchemeRequest, MethodsOtherThanPostAreRefused) {
  for (const char* method : {"PUT", "GET", "DELETE", "post"}) {
    auto response = response_of(parse_scheme_request(method, "ipc://localhost/x", valid_headers(), "{}"));
    EXPECT_EQ(response.status, 405) << method;
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.body, "only POST and OPTIONS are allowed");
    expect_cors(response);
  }
}

TEST(SchemeRequest, MalformedRequestsGetTheirMessage) {
  struct Case {
    std::string header;
    std::optional<std::string> value;
    std::string body;
    std::string message;
  };
  // 4294967296 is 2^32, one more than 32 bits can hold. A control character or a byte beyond ASCII
  // is reported as "must be a string", before the value is read as a number. The 129 brackets go
  // one past the nesting limit, so the error points at column 129.
  const Case cases[] = {
      {"Wick-Callback", std::nullopt, "{}", "missing Wick-Callback header"},
      {"Wick-Callback", "abc", "{}", "Wick-Callback header value must be a numeric string"},
      {"Wick-Callback", "4294967296", "{}", "Wick-Callback header value must be a numeric string"},
      {"Wick-Callback", "-1", "{}", "Wick-Callback header value must be a numeric string"},
      {"Wick-Callback", "1\x01", "{}", "Wick-Callback header value must be a string"},
      {"Wick-Error", std::nullopt, "{}", "missing Wick-Error header"},
      {"Wick-Error", "", "{}", "Wick-Error header value must be a numeric string"},
      {"Wick-Invoke-Key", std::nullopt, "{}", "missing Wick-Invoke-Key header"},
      {"Wick-Invoke-Key", "k\xC3\xA9y", "{}", "Wick-Invoke-Key header value must be a string"},
      {"Origin", std::nullopt, "{}", "missing Origin header"},
      {"Origin", "wick://local\xFFhost", "{}", "Origin header value must be a string"},
      {"Origin", "null", "{}", "Origin header is not a valid URL"},
      {"Content-Type", "json", "{}", "unknown content type"},
      {"Content-Type", "text/html", "{}", "content type text/html is not implemented"},
      {"Content-Type", "application/json", std::string(129, '['),
       "parse error at line 1, column 129: nesting deeper than 128 levels"},
      {"Content-Type", "application/json", "{\"a\":",
       "parse error at line 1, column 6: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
  };
  for (const auto& c : cases) {
    auto response = response_of(
        parse_scheme_request("POST", "ipc://localhost/x", with(valid_headers(), c.header, c.value), c.body));
    EXPECT_EQ(response.status, 500) << c.message;
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.body, c.message);
    expect_cors(response);
  }
}

// The command is the path without its leading slash, percent-decoded: %3A is the colon and %7C the
// bar. Query and fragment are dropped, "+13" reads as 13, and header names become lower case.
TEST(SchemeRequest, ReadsTheCall) {
  auto headers = valid_headers();
  headers.emplace_back("X-Extra", "Value");
  auto result =
      parse_scheme_request("POST", "ipc://localhost/plugin%3Aevent%7Clisten?ignored#too", headers, R"({"event":"x"})");
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(result));
  const auto& request = std::get<InvokeRequest>(result);
  EXPECT_EQ(request.command, "plugin:event|listen");
  EXPECT_EQ(request.callback, 12u);
  EXPECT_EQ(request.error, 13u);
  EXPECT_EQ(request.invoke_key, "key");
  EXPECT_EQ(request.origin, "wick://localhost");
  EXPECT_EQ(std::get<nlohmann::json>(request.body), (nlohmann::json{{"event", "x"}}));
  EXPECT_EQ(request.headers.at("x-extra"), "Value");
}

// Without a content type the body is kept as bytes. The type is compared without regard to case
// and its parameters are ignored. An empty JSON body is null rather than a parse error.
TEST(SchemeRequest, ContentTypeDecidesTheBody) {
  struct Case {
    std::optional<std::string> type;
    std::string body;
    Body expected;
  };
  const Case cases[] = {
      {std::nullopt, "ab", Bytes{'a', 'b'}},
      {"application/octet-stream", "", Bytes{}},
      {"Application/JSON; charset=utf-8", "[1]", nlohmann::json::array({1})},
      {"application/json", "", nlohmann::json(nullptr)},
  };
  for (const auto& c : cases) {
    auto result =
        parse_scheme_request("POST", "ipc://localhost/c", with(valid_headers(), "Content-Type", c.type), c.body);
    ASSERT_TRUE(std::holds_alternative<InvokeRequest>(result)) << c.type.value_or("none");
    EXPECT_EQ(std::get<InvokeRequest>(result).body, c.expected) << c.type.value_or("none");
  }
}

// The first body is exactly 128 levels deep. The second has 200 brackets and an escaped quote
// inside one string, so its real depth is 1; a count that took the escaped quote for the end of
// the string would go wrong.
TEST(SchemeRequest, NestingUpToTheLimitIsRead) {
  // Brackets inside strings do not nest.
  for (const auto& body : {std::string(128, '[') + std::string(128, ']'), "[\"" + std::string(200, '[') + "\\\"{\"]"}) {
    auto result = parse_scheme_request("POST", "ipc://localhost/c", valid_headers(), body);
    EXPECT_TRUE(std::holds_alternative<InvokeRequest>(result)) << body;
  }
}

TEST(SchemeRequest, InvalidUtf8InTheCommandIsReplaced) {
  auto result = parse_scheme_request("POST", "ipc://localhost/a%FFb", valid_headers(), "{}");
  ASSERT_TRUE(std::holds_alternative<InvokeRequest>(result));
  // %FF is never valid in UTF-8 and becomes U+FFFD, the bytes EF BF BD. The literal is split
  // because a "b" right after \xBD would be read as part of the hex escape.
  EXPECT_EQ(std::get<InvokeRequest>(result).command,
            "a\xEF\xBF\xBD"
            "b");
}

// A failed command still answers with status 200; only Wick-Response tells it from a success.
TEST(SchemeResponse, AnswersCarryTheirStatusHeader) {
  auto ok = scheme_response({true, Json{{"a", 1}}});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.content_type, "application/json");
  EXPECT_EQ(header(ok, "Wick-Response"), "ok");
  EXPECT_EQ(ok.body, R"({"a":1})");
  expect_cors(ok);

  auto bytes = scheme_response({true, Bytes{0, 255}});
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  // The length is given because the text starts with a zero byte, where a plain literal would end.
  EXPECT_EQ(bytes.body, std::string("\0\xFF", 2));

  auto error = scheme_response({false, Json("Command x not found")});
  EXPECT_EQ(error.status, 200);
  EXPECT_EQ(error.content_type, "application/json");
  EXPECT_EQ(header(error, "Wick-Response"), "error");
  EXPECT_EQ(error.body, R"("Command x not found")");
}

// Unlike a command's own failure, this one carries status 500.
TEST(SchemeResponse, MissingWebview) {
  auto response = missing_webview_response();
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "failed to acquire webview reference");
  expect_cors(response);
}

}  // namespace
}  // namespace wick::bridge
