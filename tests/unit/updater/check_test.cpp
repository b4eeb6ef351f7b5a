// The update check against loopback HTTPS servers (tests/fixtures): every outcome rule, and
// what the servers saw.
#include "updater/check.h"

#include "fakes/log_capture.h"
#include "fixtures/loopback.h"
#include "updater/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

using nlohmann::json;

namespace {

// Baseline answer of the update server. Its version is above the 0.1.2 that installation()
// reports, so a plain check offers it. The two platform entries differ in url and signature, so a
// test can tell which key was picked, and the +02:00 in pub_date gives a non-zero offset to check.
const json kManifest = {
    {"version", "0.2.0"},
    {"notes", "New things"},
    {"pub_date", "2024-05-01T12:00:00+02:00"},
    {"platforms",
     {{"linux-x86_64-deb", {{"url", "https://dl.example/vantle_0.2.0.deb"}, {"signature", "c2ln"}}},
      {"linux-x86_64", {{"url", "https://dl.example/vantle.AppImage.tar.gz"}, {"signature", "b3Ro"}}}}}};

// Makes the braced list a json value of its own before it is nested in a route table, so that
// {{"status", 204}} arrives as an object with one member and not as part of the surrounding list.
json route(json answer) { return answer; }
// Gives no status, so the tests that use it depend on the server answering such a route with
// success.
json manifest_route(const json& manifest = kManifest) { return {{"json", manifest}}; }

// Builds the settings through the real reader, so the endpoint and key rules apply here as they do
// to a configuration section. The extra members are merged last and replace a member of the same
// name. The section has to read without error, because the result is dereferenced after the
// expectation.
updater::Settings settings_for(const std::vector<std::string>& endpoints, json extra = json::object()) {
  json section = {{"pubkey", "a2V5"}, {"endpoints", endpoints}};
  section.update(extra);
  auto settings = updater::read_settings(section);
  EXPECT_TRUE(settings) << settings.error().message;
  return *settings;
}

// The version text must parse, since the result is dereferenced unchecked. The deb default puts
// linux-x86_64-deb ahead of linux-x86_64 in the platform lookup, which several expectations below
// rest on.
updater::Installation installation(const std::string& version = "0.1.2",
                                   support::PackageKind kind = support::PackageKind::deb) {
  return {*support::semver::parse(version), kind, std::filesystem::path("/usr/bin/vantle-desktop")};
}

using Outcome = support::Result<std::optional<updater::PendingUpdate>>;

// Runs one whole check. The test PKI is put in place before the updater opens a connection,
// otherwise the loopback certificates would not be trusted. The outcome has three states: a failed
// result, a success holding an empty optional (nothing to offer) and a success holding an update.
// That is why tests assert `outcome` first and `*outcome` second.
Outcome check(const std::vector<std::string>& endpoints, const updater::CheckOptions& options = {},
              json extra_settings = json::object(), const updater::Installation& inst = installation()) {
  loopback::use_test_pki();
  return updater::check(settings_for(endpoints, std::move(extra_settings)), inst, options);
}

// Gives a marker text for a success, so a test that expects an error fails with a readable
// comparison and does not read the error of a result that has none.
std::string error_of(const Outcome& outcome) { return outcome ? std::string("<no error>") : outcome.error().message; }

// Each recorded header is a [name, value] pair. A repeated name keeps its last value and names
// differing in case stay apart, so duplicates have to be counted on the raw list and not on this
// map.
std::map<std::string, std::string> headers_of(const json& request) {
  std::map<std::string, std::string> headers;
  for (const auto& h : request["headers"]) headers[h[0]] = h[1];
  return headers;
}

TEST(Check, NoEndpoints) { EXPECT_EQ(error_of(check({})), "Updater does not have any endpoints set."); }

// The endpoint cannot be reached either, so getting the target's own text back shows that the
// unknown install target wins over a network error.
TEST(Check, AnUnknownInstallTargetFailsTheCheck) {
  auto inst = installation();
  inst.install_target = support::fail("No such file or directory");
  EXPECT_EQ(error_of(check({"https://localhost:1/x"}, {}, json::object(), inst)), "No such file or directory");
}

TEST(Check, OfferedUpdateCarriesTheManifestAndTheOptions) {
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}});
  // Has to exist before the check runs, because the test compares the complete list of lines.
  fakes::LogCapture log(updater::kLogTarget);
  updater::CheckOptions options{.headers = {{"Authorization", "Bearer t"}}, .timeout = std::chrono::seconds(20)};
  auto outcome = check({server.url("/latest.json")}, options);
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(*outcome);
  // The first star opens the result and the second the optional; both were asserted just above.
  const auto& update = **outcome;
  EXPECT_EQ(update.current_version, "0.1.2");
  EXPECT_EQ(update.version, "0.2.0");
  ASSERT_TRUE(update.date);
  // +02:00 is 2 * 60 = 120 minutes.
  EXPECT_EQ(update.date->offset_minutes, 120);
  EXPECT_EQ(update.body, "New things");
  EXPECT_EQ(update.raw_manifest, kManifest);
  EXPECT_EQ(update.download_url.href(), "https://dl.example/vantle_0.2.0.deb");
  EXPECT_EQ(update.signature, "c2ln");
  // With no target option this is the bare system name, not the key linux-x86_64-deb under which
  // the entry was found.
  EXPECT_EQ(update.target, "linux");
  EXPECT_EQ(update.headers, (std::vector<support::http::Header>{{"Authorization", "Bearer t"}}));
  EXPECT_EQ(update.timeout, std::chrono::milliseconds(20000));
  EXPECT_EQ(update.settings.pubkey, "a2V5");
  EXPECT_EQ(update.install_target, "/usr/bin/vantle-desktop");

  // One request in total: the check reads the manifest and leaves the package at download_url
  // alone.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["request_line"], "GET /latest.json HTTP/1.1");
  const auto headers = headers_of(requests[0]);
  EXPECT_EQ(headers.at("Accept"), "application/json");
  EXPECT_EQ(headers.at("User-Agent"), "vantle-updater/0.1.2");
  EXPECT_EQ(headers.at("Authorization"), "Bearer t");

  const auto lines = log.lines();
  // Prefixes only, because the rest of the response and release lines is a dump that this test
  // does not fix. There is a single search line, since the first key tried, the one with the
  // package kind, is already in the manifest.
  const std::vector<std::string> expected_prefixes = {
      "debug checking for updates " + server.url("/latest.json"),
      "debug update response: {",
      "debug parsed release response RemoteRelease { version: 0.2.0",
      "debug Searching for updater target 'linux-x86_64-deb' in release data",
  };
  // Asserted before the loop, which indexes both lists with the same counter.
  ASSERT_EQ(lines.size(), expected_prefixes.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(expected_prefixes[i])) << lines[i];
}

TEST(Check, RequestLineCarriesTheTemplatedUrl) {
  // The route key is the path as sent: the plus sign of 1.0.0+7 is escaped to %2B. Many servers
  // read a bare plus in a query as a space, so the escaping matters there too, and the same
  // placeholder is repeated in the query to cover both places.
  loopback::HttpsServer server(nlohmann::json{{"/u/linux/x86_64/1.0.0%2B7/deb", manifest_route()}});
  auto outcome = check({server.url("/u/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}") +
                        "?v={{current_version}}&t={{target}}&k={{bundle_type}}&a={{arch}}"},
                       {}, json::object(), installation("1.0.0+7"));
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(server.request_lines(),
            std::vector<std::string>{"GET /u/linux/x86_64/1.0.0%2B7/deb?v=1.0.0%2B7&t=linux&k=deb&a=x86_64 HTTP/1.1"});
}

// The target option fills the placeholder and also becomes the one platform key looked up. The
// manifest has no `custom` entry, so the check fails after the request, and the recorded request
// line still shows how the URL was filled in. An unknown package kind is written out as `unknown`.
TEST(Check, TargetOptionAndUnknownKindInTheUrl) {
  loopback::HttpsServer server(nlohmann::json{{"/u/custom/unknown", manifest_route()}});
  auto outcome = check({server.url("/u/{{target}}/{{bundle_type}}")}, {.target = "custom"}, json::object(),
                       installation("0.1.2", support::PackageKind::unknown));
  EXPECT_EQ(error_of(outcome), "the platform `custom` was not found in the response `platforms` object");
  EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /u/custom/unknown HTTP/1.1"});
}

// A 204 is a definite "no update". The second endpoint holds a manifest that would be offered, so
// an empty outcome and a single request show that the check stopped at the first.
TEST(Check, NoContentEndsTheCheckAtOnce) {
  loopback::HttpsServer server(nlohmann::json{{"/a", route({{"status", 204}})}, {"/b", manifest_route()}});
  fakes::LogCapture log(updater::kLogTarget);
  auto outcome = check({server.url("/a"), server.url("/b")});
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_FALSE(*outcome);
  EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /a HTTP/1.1"});
  EXPECT_EQ(log.lines().back(), "debug update endpoint returned 204 No Content");
}

TEST(Check, NoContentEndsTheCheckEvenAfterAFailure) {
  loopback::HttpsServer server(nlohmann::json{{"/a", route({{"status", 204}})}});
  // Nothing listens on a closed port, so the connection fails without waiting for a timeout.
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(loopback::closed_port()) + "/x";
  auto outcome = check({nowhere, server.url("/a")});
  ASSERT_TRUE(outcome) << outcome.error().message;
  // The earlier network error is dropped: the 204 makes the check a success with nothing to offer.
  EXPECT_FALSE(*outcome);
}

// /a is not in the route table and gets a 404. Such an answer is logged once as an error and the
// next endpoint is tried.
TEST(Check, NotFoundThenTheSecondEndpoint) {
  loopback::HttpsServer server(nlohmann::json{{"/b", manifest_route()}});
  fakes::LogCapture log(updater::kLogTarget);
  auto outcome = check({server.url("/a"), server.url("/b")});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->version, "0.2.0");
  EXPECT_EQ(server.request_lines(), (std::vector<std::string>{"GET /a HTTP/1.1", "GET /b HTTP/1.1"}));
  EXPECT_EQ(std::ranges::count(log.lines(), "error update endpoint did not respond with a successful status code"), 1);
}

TEST(Check, ServerErrorsEverywhere) {
  // The 503 carries a complete manifest on purpose: a body that comes with an unsuccessful status
  // must not turn into an offer. /c has no route and adds a 404.
  loopback::HttpsServer server(nlohmann::json{{"/a", route({{"status", 500}, {"body", "oops"}})},
                                              {"/b", route({{"status", 503}, {"json", kManifest}})}});
  auto outcome = check({server.url("/a"), server.url("/b"), server.url("/c")});
  // Bad statuses leave no error of their own behind, so the general text is reported once the
  // endpoints run out.
  EXPECT_EQ(error_of(outcome), "Could not fetch a valid release JSON from the remote");
  EXPECT_EQ(server.request_lines().size(), 3u);
}

// The reported error is the last one that was kept, and a 404 keeps none. It therefore does not
// replace the network error of the endpoint before it.
TEST(Check, UnreachableThenNotFoundKeepsTheNetworkError) {
  loopback::HttpsServer server(nlohmann::json{});
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(loopback::closed_port()) + "/x";
  fakes::LogCapture log(updater::kLogTarget);
  auto outcome = check({nowhere, server.url("/missing")});
  EXPECT_TRUE(error_of(outcome).starts_with("error sending request for url (" + nowhere + "): ")) << error_of(outcome);
  EXPECT_TRUE(log.lines().at(1).starts_with("error failed to check for updates: error sending request"))
      << log.lines().at(1);
}

// A successful answer that is not JSON ends the check, unlike a bad status or a manifest with
// wrong members, both of which move on to the next endpoint. The parser stops at column 1 because
// no JSON value starts with `<`.
TEST(Check, HtmlOnSuccessEndsTheCheckWithTheDecodingError) {
  loopback::HttpsServer server(nlohmann::json{
      {"/a", route({{"body", "<!doctype html><p>hi</p>"}, {"headers", {{"Content-Type", "text/html"}}}})},
      {"/b", manifest_route()}});
  auto outcome = check({server.url("/a"), server.url("/b")});
  EXPECT_TRUE(error_of(outcome).starts_with("error decoding response body: parse error at line 1, column 1"))
      << error_of(outcome);
  EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /a HTTP/1.1"});
}

// The first answer is well-formed JSON that lacks the version. That is logged as a manifest error
// and the check goes on, so the good second manifest still wins.
TEST(Check, ABadManifestThenAGoodOne) {
  loopback::HttpsServer server(
      nlohmann::json{{"/a", route({{"json", {{"notes", "no version"}}}})}, {"/b", manifest_route()}});
  fakes::LogCapture log(updater::kLogTarget);
  auto outcome = check({server.url("/a"), server.url("/b")});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(*outcome);
  EXPECT_EQ((*outcome)->version, "0.2.0");
  EXPECT_EQ(std::ranges::count(log.lines(), "error failed to deserialize update response: missing field `version`"), 1);
}

// The manifest error of the first endpoint outlives the 404 of the second, just as a network error
// does. The text names the minor number because "0.2" ends where another dot and a patch number
// are due.
TEST(Check, ABadManifestLastIsTheError) {
  loopback::HttpsServer server(
      nlohmann::json{{"/a", route({{"json", {{"version", "0.2"}}}})}, {"/b", route({{"status", 404}})}});
  auto outcome = check({server.url("/a"), server.url("/b")});
  EXPECT_EQ(error_of(outcome),
            "invalid value for `version`: unexpected end of input while parsing minor version number");
}

TEST(Check, TenRedirectsAreFollowedElevenAreNot) {
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}});
  auto ten = check({server.url("/redirect/10/latest.json")});
  ASSERT_TRUE(ten) << ten.error().message;
  EXPECT_TRUE(*ten);
  // Ten redirects plus the final answer make 11 requests. They are counted before the next check,
  // which uses the same server.
  EXPECT_EQ(server.requests().size(), 11u);

  auto eleven = check({server.url("/redirect/11/latest.json")});
  // Passing the redirect limit is reported as a failure to send the request, with the cause
  // further on in the text.
  EXPECT_TRUE(error_of(eleven).starts_with("error sending request for url (")) << error_of(eleven);
  EXPECT_NE(error_of(eleven).find("redirects"), std::string::npos) << error_of(eleven);
}

TEST(Check, ACertificateForAnotherHostIsRefused) {
  // The certificate is good except for the host name, so the two relaxing flags can be told apart:
  // each must waive its own rule and not the other.
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}}, "other-host");
  auto refused = check({server.url("/latest.json")});
  EXPECT_TRUE(error_of(refused).starts_with("error sending request for url (")) << error_of(refused);
  // The handshake is refused before any HTTP is sent, so the server has no request to record.
  EXPECT_TRUE(server.requests().empty());

  // Accepting invalid certificates does not waive the host name.
  auto certs_only = check({server.url("/latest.json")}, {}, {{"dangerousAcceptInvalidCerts", true}});
  EXPECT_FALSE(certs_only);

  auto accepted = check({server.url("/latest.json")}, {}, {{"dangerousAcceptInvalidHostnames", true}});
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_TRUE(*accepted);
  // The count covers all three checks against this server: only the accepted one got as far as a
  // request.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Check, AnUntrustedCertificateIsRefused) {
  // The mirror image of the host name test: here the issuer is the problem, so the host name flag
  // alone must not help.
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}}, "self-signed");
  auto refused = check({server.url("/latest.json")});
  EXPECT_TRUE(error_of(refused).starts_with("error sending request for url (")) << error_of(refused);

  auto hostnames_only = check({server.url("/latest.json")}, {}, {{"dangerousAcceptInvalidHostnames", true}});
  EXPECT_FALSE(hostnames_only);

  // Uses the hyphenated spelling of the setting, which is read as the same flag as
  // dangerousAcceptInvalidCerts.
  auto accepted = check({server.url("/latest.json")}, {}, {{"dangerous-accept-invalid-certs", true}});
  ASSERT_TRUE(accepted) << accepted.error().message;
  EXPECT_TRUE(*accepted);
}

TEST(Check, AStalledBodyHitsTheTimeoutAndEndsTheCheck) {
  json slow = {{"body", kManifest.dump()}, {"stall", 5}};
  loopback::HttpsServer server(nlohmann::json{{"/slow", slow}, {"/b", manifest_route()}});
  // The steady clock is not moved by changes to the system time, so the measured span can be
  // relied on.
  const auto started = std::chrono::steady_clock::now();
  auto outcome = check({server.url("/slow"), server.url("/b")}, {.timeout = std::chrono::milliseconds(800)});
  const auto took = std::chrono::steady_clock::now() - started;
  // The text speaks of the body and not of sending the request, because the answer had begun when
  // the time ran out. A failure at this stage ends the check, so /b is never asked.
  EXPECT_TRUE(error_of(outcome).starts_with("error reading response body: ")) << error_of(outcome);
  // Far above the 800 ms timeout to leave room for a slow machine.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(server.request_lines(), std::vector<std::string>{"GET /slow HTTP/1.1"});
}

TEST(Check, TheProxyOptionCarriesTheRequest) {
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}});
  loopback::ConnectProxy proxy;
  fakes::LogCapture log(updater::kLogTarget);
  auto outcome = check({server.url("/latest.json")}, {.proxy = *support::url::parse(proxy.url())});
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_TRUE(*outcome);
  // The proxy is asked for a tunnel to the server's host and port, as HTTPS needs, and does not
  // see the request itself.
  EXPECT_EQ(proxy.connects(), std::vector<std::string>{"localhost:" + std::to_string(server.port())});
  // Parsing the proxy address adds the root path, hence the extra slash here and in the log line.
  EXPECT_EQ((*outcome)->proxy->href(), proxy.url() + "/");
  EXPECT_EQ(log.lines().at(0), "debug using proxy " + proxy.url() + "/");
}

// The address is a valid URL, so it passes the parser, but ftp is no scheme for a proxy. The
// failure comes from building the client, and its text replaces the network error that the
// endpoint would have given.
TEST(Check, AnUnusableProxyFailsAtOnce) {
  auto outcome = check({"https://localhost:1/x"}, {.proxy = *support::url::parse("ftp://127.0.0.1:1")});
  EXPECT_EQ(error_of(outcome), "builder error: unsupported proxy URL `ftp://127.0.0.1:1/`");
}

// The template passes the settings reader, and only filling in the target breaks it: `a b` puts a
// space into the host name. This ends the check instead of moving on to the second endpoint, which
// has an update to offer.
TEST(Check, ATemplatedEndpointThatDoesNotParseFailsAtOnce) {
  loopback::HttpsServer server(nlohmann::json{{"/b", manifest_route()}});
  auto outcome = check({"https://x{{target}}.example/latest.json", server.url("/b")}, {.target = "a b"});
  EXPECT_EQ(error_of(outcome), "invalid domain character");
  EXPECT_TRUE(server.requests().empty());
}

TEST(Check, ExtraHeadersReplaceByNameAndAcceptIsAddedOnlyWhenMissing) {
  loopback::HttpsServer server(nlohmann::json{{"/latest.json", manifest_route()}});
  auto outcome =
      check({server.url("/latest.json")}, {.headers = {{"X-A", "1"}, {"Accept", "text/plain"}, {"x-a", "2"}}});
  ASSERT_TRUE(outcome) << outcome.error().message;
  const auto request = server.requests().at(0);
  // Kept as a list, since a map would hide a header that was sent twice.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& h : request["headers"]) sent.emplace_back(h[0], h[1]);
  EXPECT_EQ(std::ranges::count_if(sent, [](const auto& h) { return h.first == "Accept"; }), 1);
  // The caller's Accept stands; application/json is filled in only when none is given.
  EXPECT_EQ(headers_of(request).at("Accept"), "text/plain");
  EXPECT_EQ(std::ranges::count_if(sent, [](const auto& h) { return h.first == "X-A" || h.first == "x-a"; }), 1);
  EXPECT_EQ(headers_of(request).at("x-a"), "2");
  EXPECT_EQ((*outcome)->headers, (std::vector<support::http::Header>{{"x-a", "2"}, {"Accept", "text/plain"}}));
}

TEST(Check, VersionDecisionAndPlatformResolutionOverTheWire) {
  struct Case {
    const char* name;
    json manifest;
    updater::CheckOptions options;
    std::string expected;  // "none", the offered version, or an error text
  };
  const json linux_only = {{"linux-x86_64", {{"url", "https://dl.example/l"}, {"signature", "l"}}}};
  const json mac_only = {{"darwin-aarch64", {{"url", "https://dl.example/m"}, {"signature", "m"}}}};
  // Each manifest is compared with the installed 0.1.2. Build metadata counts, so v0.1.2+1 is
  // newer, while 0.1.2-rc.1 is older than its release. Allowing downgrades offers 0.1.1 but still
  // not the equal version. The last case has nothing new to offer and yet fails: a missing
  // platform entry is reported before the version decision can end the check quietly.
  const Case cases[] = {
      {"greater", {{"version", "0.1.3"}, {"platforms", linux_only}}, {}, "0.1.3"},
      {"equal", {{"version", "0.1.2"}, {"platforms", linux_only}}, {}, "none"},
      {"build metadata", {{"version", "v0.1.2+1"}, {"platforms", linux_only}}, {}, "0.1.2+1"},
      {"pre-release of current", {{"version", "0.1.2-rc.1"}, {"platforms", linux_only}}, {}, "none"},
      {"older", {{"version", "0.1.1"}, {"platforms", linux_only}}, {}, "none"},
      {"older, downgrades allowed",
       {{"version", "0.1.1"}, {"platforms", linux_only}},
       {.allow_downgrades = true},
       "0.1.1"},
      {"equal, downgrades allowed",
       {{"version", "0.1.2"}, {"platforms", linux_only}},
       {.allow_downgrades = true},
       "none"},
      {"no fitting entry and not offered",
       {{"version", "0.1.2"}, {"platforms", mac_only}},
       {},
       "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
  };
  json routes = json::object();
  // Routes are numbered because the case names contain spaces and commas.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    routes["/m" + std::to_string(i)] = manifest_route(cases[i].manifest);
  loopback::HttpsServer server(routes);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto outcome = check({server.url("/m" + std::to_string(i))}, cases[i].options);
    // The error has to be ruled out first, as the optional may be read only on success.
    const std::string got = !outcome ? outcome.error().message : *outcome ? (*outcome)->version : "none";
    EXPECT_EQ(got, cases[i].expected) << cases[i].name;
  }
}

// The largest the process has been since the peak was last reset, and the reset itself.
long peak_kib() {
  // The line looks like "VmHWM:   5120 kB". Cutting the six characters of the label leaves blanks,
  // which stol skips, and a number, after which it stops at the unit.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  // Reached when the file cannot be opened or has no such line.
  return -1;
}
// The kernel takes this value as a request to set the peak back to the present resident size. The
// temporary stream is flushed and closed at the end of the statement, so a following peak_kib()
// sees the effect.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// How much a failed check may grow the process: a few buffers of the HTTP library. Under
// AddressSanitizer freed memory is held back for a while and every block carries guards.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kCheckGrowthKib = 96 * 1024;
#else
// 16 * 1024 KiB is 16 MiB, sixteen times the manifest limit, so a body collected without end would
// soon exceed it.
constexpr long kCheckGrowthKib = 16 * 1024;
#endif

TEST(Check, AManifestOverTheLimitFailsTheCheckWithoutBeingHeld) {
  // One byte over is the smallest body that must be refused.
  const std::string large(updater::kMostManifestBytes + 1, ' ');
  // JSON allows blanks before a value, so the padding brings the text to exactly the limit and
  // leaves it a valid manifest.
  const std::string at_the_limit =
      std::string(updater::kMostManifestBytes - kManifest.dump().size(), ' ') + kManifest.dump();
  loopback::HttpsServer server(json{{"/announced.json", {{"body", large}}},
                                    {"/endless.json", {{"endless", true}}},
                                    {"/at-the-limit.json", {{"body", at_the_limit}}}});
  // One body has a fixed size and the other never ends, so the limit has to hold while data is
  // still arriving. The second endpoint has a good manifest; getting the error anyway shows that
  // an oversized answer ends the check.
  for (const char* path : {"/announced.json", "/endless.json"}) {
    // Reset before reading the start value, or an earlier, higher peak would hide the growth of
    // this check.
    reset_peak();
    const long before = peak_kib();
    // The timeout only bounds the test if the limit does not hold.
    EXPECT_EQ(
        error_of(check({server.url(path), server.url("/at-the-limit.json")}, {.timeout = std::chrono::seconds(60)})),
        "the update manifest is larger than 1 MiB")
        << path;
    EXPECT_LT(peak_kib() - before, kCheckGrowthKib) << path;
  }
  // The limit itself is still allowed. The star opens the result, so what is tested is that an
  // update is offered.
  EXPECT_TRUE(*check({server.url("/at-the-limit.json")}));
}

}  // namespace
