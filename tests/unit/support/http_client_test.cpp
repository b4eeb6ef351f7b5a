// The HTTP client against the loopback HTTPS server of tests/fixtures.
#include "support/http_client.h"

#include "fixtures/loopback.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace http = support::http;

namespace {

// Sets up the test PKI before making the client, as certificate_file() then names the test's CA.
// The user agent is filled in only when the test gave none, so that requests can be recognised at
// the server.
http::Client client(http::Options options = {}) {
  loopback::use_test_pki();
  if (options.user_agent.empty()) options.user_agent = "probe/1";
  auto made = http::Client::create(std::move(options));
  EXPECT_TRUE(made);
  return *made;
}

TEST(HttpClient, HeadThenChunksInOrder) {
  loopback::HttpsServer server(
      nlohmann::json{{"/file", {{"body", std::string(100000, 'x')}, {"headers", {{"X-Kind", "file"}}}}}});
  std::vector<long> heads;
  std::optional<std::uint64_t> length;
  std::string body;
  bool head_before_body = true;
  auto head = client().send({.url = server.url("/file"), .headers = {{"X-Req", "1"}}},
                            {.on_head =
                                 [&](const http::Head& h) {
                                   heads.push_back(h.status);
                                   length = h.content_length;
                                   return http::Flow::go_on;
                                 },
                             .on_chunk =
                                 [&](std::string_view chunk) {
                                   // Once false, this stays false, so a single chunk that arrives
                                   // before the head is enough to fail the test.
                                   head_before_body = head_before_body && !heads.empty();
                                   body.append(chunk);
                                   return http::Flow::go_on;
                                 }});
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(heads, std::vector<long>{200});
  EXPECT_TRUE(head_before_body);
  EXPECT_EQ(length, 100000u);
  EXPECT_EQ(body.size(), 100000u);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->reason, "OK");
  // The server sent "X-Kind": looking a header up ignores case.
  ASSERT_NE(head->header("x-kind"), nullptr);
  EXPECT_EQ(*head->header("x-kind"), "file");
  EXPECT_EQ(head->url, server.url("/file"));

  const auto seen = server.requests().at(0);
  EXPECT_EQ(seen["request_line"], "GET /file HTTP/1.1");
  std::map<std::string, std::string> headers;
  // The server lists headers as name and value pairs. Unlike the client's lookup, this map is
  // case-sensitive, so the names must arrive spelled exactly as below.
  for (const auto& h : seen["headers"]) headers[h[0]] = h[1];
  EXPECT_EQ(headers["User-Agent"], "probe/1");
  EXPECT_EQ(headers["X-Req"], "1");
}

TEST(HttpClient, StoppingAtTheHeadSucceedsWithoutTheBody) {
  loopback::HttpsServer server(nlohmann::json{{"/missing-too", {{"status", 404}, {"body", "nope"}}}});
  bool got_chunk = false;
  // Stopping is the caller's choice and not a failure, and neither is a 404: the head comes back
  // as a result, and the status is left for the caller to judge.
  auto head =
      client().send({.url = server.url("/missing-too")}, {.on_head = [](const http::Head&) { return http::Flow::stop; },
                                                          .on_chunk =
                                                              [&](std::string_view) {
                                                                got_chunk = true;
                                                                return http::Flow::go_on;
                                                              }});
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->status, 404);
  EXPECT_FALSE(got_chunk);
}

TEST(HttpClient, RedirectsEndAtTheFinalHead) {
  loopback::HttpsServer server(nlohmann::json{{"/end", {{"status", 204}}}});
  std::vector<long> heads;
  auto head = client().send({.url = server.url("/redirect/3/end")}, {.on_head = [&](const http::Head& h) {
                              heads.push_back(h.status);
                              return http::Flow::go_on;
                            }});
  ASSERT_TRUE(head) << head.error().message;
  // The heads of the redirects themselves are not passed to on_head.
  EXPECT_EQ(heads, std::vector<long>{204});
  EXPECT_EQ(head->url, server.url("/redirect/0/end"));
  // The path counts down: /redirect/3, 2, 1 and 0 make four requests. The last one answers with
  // the 204 of /end itself, which is why the final URL still reads /redirect/0/end.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(HttpClient, FailuresSayWhereTheyHappened) {
  loopback::HttpsServer server(nlohmann::json{{"/slow", {{"body", "0123456789"}, {"stall", 5}}}});
  // The head arrives and the body stalls past the 700 ms, so the failure belongs to the body
  // stage.
  auto stalled = client({.timeout = std::chrono::milliseconds(700)}).fetch({.url = server.url("/slow")});
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().stage, http::Stage::body);
  EXPECT_TRUE(stalled.error().message.starts_with("error reading response body: ")) << stalled.error().message;

  // Nothing listens on this port, so the failure comes before a head and belongs to the send
  // stage. The message quotes the URL in full, with its trailing slash.
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(loopback::closed_port()) + "/";
  auto refused = client().fetch({.url = nowhere});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, http::Stage::send);
  EXPECT_TRUE(refused.error().message.starts_with("error sending request for url (" + nowhere + "): "))
      << refused.error().message;

  // Calls create() directly, because client() dereferences its result and so can't be used where
  // making one fails. The proxy's scheme is refused here, before there is a request.
  auto bad_proxy = http::Client::create({.proxy = "ftp://127.0.0.1:1"});
  ASSERT_FALSE(bad_proxy);
  EXPECT_EQ(bad_proxy.error().stage, http::Stage::build);
  EXPECT_EQ(bad_proxy.error().message, "builder error: unsupported proxy URL `ftp://127.0.0.1:1`");
}

TEST(HttpClient, TheCertificateFileComesFromTheEnvironment) {
  const auto& pki = loopback::use_test_pki();
  // The path has to be that of the CA which use_test_pki() has just put in place.
  EXPECT_EQ(http::certificate_file(), pki.ca().string());
}

TEST(HttpClient, AtMostTenRedirectsInARow) {
  loopback::HttpsServer server(nlohmann::json{{"/end", {{"body", "here"}}}});
  // Counting down from 10 to 0 takes ten redirects and is still allowed; starting at 11 takes one
  // more and fails.
  auto ten = client().fetch({.url = server.url("/redirect/10/end")});
  ASSERT_TRUE(ten) << ten.error().message;
  EXPECT_EQ(ten->body, "here");
  auto eleven = client().fetch({.url = server.url("/redirect/11/end")});
  ASSERT_FALSE(eleven);
  // A send error, as no final head was reached.
  EXPECT_EQ(eleven.error().stage, http::Stage::send);
  EXPECT_TRUE(eleven.error().message.ends_with("too many redirects: more than 10 in a row")) << eleven.error().message;
}

TEST(HttpClient, BodiesArriveAsSentWithoutDecoding) {
  // The body is not valid gzip although its header says so, so a client that decoded it could not
  // return these bytes unchanged.
  loopback::HttpsServer server(
      nlohmann::json{{"/package", {{"body", "gzip?"}, {"headers", {{"Content-Encoding", "gzip"}}}}}});
  auto fetched = client().fetch({.url = server.url("/package")});
  ASSERT_TRUE(fetched) << fetched.error().message;
  EXPECT_EQ(fetched->body, "gzip?");
  std::map<std::string, std::string> headers;
  const auto requests = server.requests();
  for (const auto& h : requests.at(0)["headers"]) headers[h[0]] = h[1];
  // The client doesn't offer to take compressed bodies either.
  EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
}

// Without the proxy option, requests follow the desktop's proxy settings as the web views
// do. The process's proxy resolver is chosen once, so each way runs in a process of its own
// (tests/unit/support/CMakeLists.txt sets VANTLE_TEST_PROXY_FROM and the resolver).
TEST(HttpClientProxy, TheDesktopsProxySettingsCarryTheRequest) {
  const char* from = std::getenv("VANTLE_TEST_PROXY_FROM");
  if (from == nullptr) GTEST_SKIP() << "runs as http_client_proxy_environment and http_client_proxy_desktop";
  loopback::HttpsServer server(nlohmann::json{{"/x", {{"body", "via the proxy"}}}});
  loopback::ConnectProxy proxy;
  const std::string port = proxy.url().substr(proxy.url().rfind(':') + 1);
  if (std::string_view(from) == "environment") {
    ::setenv("https_proxy", proxy.url().c_str(), 1);
  } else {
    // The desktop's settings, in GSettings' memory backend within this process.
    GSettings* settings = g_settings_new("org.gnome.system.proxy");
    GSettings* https = g_settings_new("org.gnome.system.proxy.https");
    // Null empties the list. By default it holds localhost and the loopback addresses, which would
    // send this request past the proxy.
    g_settings_set_strv(settings, "ignore-hosts", nullptr);
    g_settings_set_string(https, "host", "127.0.0.1");
    g_settings_set_int(https, "port", std::stoi(port));
    // Set last, so the host and port are already in place when the proxy is switched on.
    g_settings_set_enum(settings, "mode", 1);  // manual
    g_object_unref(https);
    g_object_unref(settings);
  }
  auto fetched = client().fetch({.url = server.url("/x")});
  ASSERT_TRUE(fetched) << fetched.error().message;
  EXPECT_EQ(fetched->body, "via the proxy");
  // The body alone could have come straight from the server; the recorded CONNECT proves the way
  // it took. There is exactly one, and it carries the host name, not an address.
  EXPECT_EQ(proxy.connects(), std::vector<std::string>{"localhost:" + std::to_string(server.port())});
}

TEST(HttpHeaders, NamesAndValuesAreChecked) {
  // The last name is made up of the punctuation that HTTP allows in a header name.
  for (const char* good : {"Accept", "x-a", "X_Custom.1", "!#$%&'*+-.^_`|~"})
    EXPECT_TRUE(http::check_header_name(good)) << good;
  for (const char* bad : {"", "a b", "a:b", "\xc3\xa9", "a\tb", "(x)"}) {
    auto checked = http::check_header_name(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error().message, "invalid HTTP header name");
  }
  // Values are checked more loosely than names: they may be empty, hold tabs and bytes above 0x7F,
  // and have spaces at either end.
  for (const char* good : {"", "text/plain", "a\tb", "caf\xc3\xa9", " padded "})
    EXPECT_TRUE(http::check_header_value(good)) << good;
  // Strings with a length, because a NUL in a plain C string would end it and leave "", which is a
  // good value. CR and LF have to be refused since they would end the header line.
  for (const std::string& bad : {std::string("a\nb"), std::string("a\rb"), std::string("\x7f"), std::string(1, '\0')}) {
    auto checked = http::check_header_value(bad);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, "failed to parse header value");
  }
}

TEST(HttpHeaders, ReasonPhrases) {
  EXPECT_EQ(http::reason_phrase(404), "Not Found");
  EXPECT_EQ(http::reason_phrase(500), "Internal Server Error");
  // 299 has no registered phrase, so the caller gets a fixed text and not an empty one.
  EXPECT_EQ(http::reason_phrase(299), "<unknown status code>");
}

}  // namespace
