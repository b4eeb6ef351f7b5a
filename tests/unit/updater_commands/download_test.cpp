// Downloading and verifying a package from loopback HTTPS servers, with signatures made by
// the minisign program.
#include "updater/download.h"

#include "signing.h"
#include "support/ascii.h"

#include <sys/resource.h>
#include <algorithm>

#include <csignal>

namespace updater_commands_test {
namespace {

// Records what the progress callbacks report during one download. The callbacks hold a pointer to
// this object, so it must stay in place and outlive the download.
struct Seen {
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
  int finishes = 0;
  // Once set it stays set, so a single late chunk is still visible after the download has
  // returned.
  bool chunk_after_finish = false;

  updater::DownloadProgress progress() {
    return {.on_chunk =
                [this](std::size_t length, std::optional<std::uint64_t> content_length) {
                  chunk_after_finish = chunk_after_finish || finishes > 0;
                  chunks.emplace_back(length, content_length);
                },
            .on_finish = [this] { ++finishes; }};
  }
  std::size_t total() const {
    std::size_t sum = 0;
    for (const auto& [length, _] : chunks) sum += length;
    return sum;
  }
};

// Describes one answer for the raw server. The head lines are given as they are, so a chunked
// answer needs both the Transfer-Encoding line and `chunked` set to true.
nlohmann::json answer(std::vector<std::string> head, std::vector<std::string> pieces, bool chunked = false) {
  return {{"head", std::move(head)}, {"pieces", std::move(pieces)}, {"chunked", chunked}};
}

TEST(Download, BodiesAndTheAnnouncedLength) {
  const SigningKey key;
  const std::string thousand(1000, 'a'), hello = "hello";
  // Several MiB in pieces with no announced length: the digest reads the kept body while more
  // of it arrives.
  std::vector<std::string> pieces;
  // Sizes run from 20000 to 20199 bytes, 4,019,900 in all, and the letter changes from piece to
  // piece, so a lost or swapped piece changes the body.
  for (int i = 0; i < 200; ++i) pieces.push_back(std::string(20000 + i, static_cast<char>('a' + i % 26)));
  std::string grown;
  for (const auto& piece : pieces) grown += piece;
  struct Case {
    std::string path;
    nlohmann::json answer;
    std::string body;
    std::optional<std::uint64_t> length;  // on every chunk
  };
  // An announced length is only a hint for progress. `+5` is read as 5, while the 23-digit number
  // does not fit in 64 bits and is reported as no length, yet the body still arrives whole.
  const std::vector<Case> cases{
      {"/sized", answer({"HTTP/1.1 200 OK", "Content-Length: 3000"}, {thousand, thousand, thousand}),
       thousand + thousand + thousand, 3000},
      {"/chunked", answer({"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}, {"hel", "lo"}, true), hello, std::nullopt},
      {"/plus", answer({"HTTP/1.1 200 OK", "Content-Length: +5"}, {hello}), hello, 5},
      {"/huge", answer({"HTTP/1.1 200 OK", "Content-Length: 99999999999999999999999"}, {hello}), hello, std::nullopt},
      {"/grown", answer({"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}, pieces, true), grown, std::nullopt},
      {"/empty", answer({"HTTP/1.1 200 OK", "Content-Length: 0"}, {}), "", 0},
  };
  // All answers are gathered first because the server's constructor writes them to a file and
  // starts the process with it; adding one later would have no effect.
  nlohmann::json answers = nlohmann::json::object();
  for (const auto& c : cases) answers[c.path] = c.answer;
  RawHttpsServer server(answers);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Seen seen;
    const auto update = pending_update(server.url(c.path), key.sign(c.body), key.public_key_text());
    auto package = updater::download(update, {}, seen.progress());
    ASSERT_TRUE(package) << package.error().message;
    EXPECT_EQ(package->bytes(), c.body);
    EXPECT_EQ(seen.finishes, 1);
    EXPECT_FALSE(seen.chunk_after_finish);
    EXPECT_EQ(seen.total(), c.body.size());
    // An empty body reports no chunk at all, yet the finish callback still runs once.
    EXPECT_EQ(seen.chunks.empty(), c.body.empty());
    for (const auto& [length, content_length] : seen.chunks) EXPECT_EQ(content_length, c.length);
  }
}

// Finish means that the whole body has arrived, not that it was accepted. Bad statuses and broken
// transfers end with no finish, while signature failures come after one, so a caller must go by
// the returned result.
TEST(Download, FailuresAndWhichCallbacksRanBefore) {
  const SigningKey key, other_key;
  RawHttpsServer server({
      {"/ok", answer({"HTTP/1.1 200 OK", "Content-Length: 5"}, {"hello"})},
      {"/teapot", answer({"HTTP/1.1 599 Whatever", "Content-Length: 5"}, {"hello"})},
      {"/cut",
       {{"head", {"HTTP/1.1 200 OK", "Content-Length: 1000"}}, {"pieces", {std::string(500, 'x')}}, {"cut", true}}},
      // Without a usable length the body cannot be framed: the client refuses the answer.
      {"/garbage", answer({"HTTP/1.1 200 OK", "Content-Length: abc"}, {"hello"})},
      {"/suffix", answer({"HTTP/1.1 200 OK", "Content-Length: 5x"}, {"hello"})},
  });
  const auto good = key.sign("hello");
  // The signature text is Base64 of the whole minisign file, so it has to be decoded before one
  // character can be changed.
  auto tampered_comment = support::base64::decode(good).value();
  // The leading newline keeps the search from matching inside "untrusted comment: " on the first
  // line. The searched text is 18 characters long, so the replacement hits the first character of
  // the comment and leaves the package's own signature intact.
  tampered_comment.replace(tampered_comment.find("\ntrusted comment: ") + 18, 1, "X");
  struct Case {
    std::string name, path, signature, pubkey;
    std::string error;  // exact, or a prefix when it ends with "*"
    int finishes;
    bool chunks;
  };
  // The server has no entry for `/missing`, which gives the 404. For 599 the message ignores the
  // server's own reason phrase. A lone "*" accepts any wording, and `hellO` differs from the
  // served body by one letter, so the key matches but the content does not.
  const std::vector<Case> cases{
      {"404", "/missing", good, key.public_key_text(), "`Download request failed with status: 404 Not Found`", 0,
       false},
      {"unknown status", "/teapot", good, key.public_key_text(),
       "`Download request failed with status: 599 <unknown status code>`", 0, false},
      {"cut mid-way", "/cut", good, key.public_key_text(), "error reading response body: *", 0, true},
      {"Content-Length not a number", "/garbage", good, key.public_key_text(), "error sending request for url*", 0,
       false},
      {"Content-Length with a suffix", "/suffix", good, key.public_key_text(), "error sending request for url*", 0,
       false},
      {"signature not Base64", "/ok", "not base64!", key.public_key_text(), "*", 1, true},
      {"other key", "/ok", other_key.sign("hello"), key.public_key_text(),
       "The signature was created with a different key than the one provided", 1, true},
      {"other package", "/ok", key.sign("hellO"), key.public_key_text(), "The signature verification failed", 1, true},
      {"trusted comment altered", "/ok", support::base64::encode(tampered_comment), key.public_key_text(),
       "The signature verification failed", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    auto package = updater::download(pending_update(server.url(c.path), c.signature, c.pubkey), {}, seen.progress());
    ASSERT_FALSE(package);
    if (c.error.ends_with('*'))
      EXPECT_TRUE(package.error().message.starts_with(c.error.substr(0, c.error.size() - 1)))
          << package.error().message;
    else
      EXPECT_EQ(package.error().message, c.error);
    EXPECT_EQ(seen.finishes, c.finishes);
    EXPECT_EQ(!seen.chunks.empty(), c.chunks);
  }
}

TEST(Download, ABodyThatCannotBeKeptEndsTheDownloadUnfinished) {
  // A file size limit below the package's makes keeping the body in memory fail part-way.
  const SigningKey key;
  // 2 MiB, the 2097152 announced below and twice the limit set further down.
  const std::string body(std::size_t{2} << 20, 'x');
  // The server starts before the limit is lowered: its answer file is larger than the limit, and a
  // child process inherits both limits and ignored signals.
  RawHttpsServer server(nlohmann::json{{"/big", answer({"HTTP/1.1 200 OK", "Content-Length: 2097152"}, {body})}});
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  // Only the soft limit goes down to 1 MiB. The hard limit is kept, because an unprivileged
  // process that lowers it cannot raise it again, and the restore below would fail.
  const rlimit small{std::size_t{1} << 20, unlimited.rlim_max};
  // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the limit fail
  // with EFBIG, the "File too large" in the expected message.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Seen seen;
  auto package =
      updater::download(pending_update(server.url("/big"), key.sign(body), key.public_key_text()), {}, seen.progress());
  // The limit and the signal handler belong to the whole process, so both are put back before the
  // first assertion that could leave the test early.
  setrlimit(RLIMIT_FSIZE, &unlimited);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().message, "the download could not be kept in memory: File too large");
  EXPECT_EQ(seen.finishes, 0);
  EXPECT_LT(seen.total(), body.size());
}

TEST(Download, HeadersOfTheUpdateOrTheReplacementList) {
  const SigningKey key;
  loopback::HttpsServer server(nlohmann::json{{"/pkg", {{"body", "hello"}}}});
  auto update = pending_update(server.url("/pkg"), key.sign("hello"), key.public_key_text());
  update.headers = {{"X-From-Check", "1"}};
  using Headers = std::vector<support::http::Header>;
  struct Case {
    // No value keeps the update's own headers; a list replaces them all, so an empty list drops
    // them.
    std::optional<Headers> replacement;
    std::vector<std::pair<std::string, std::string>> expected;  // besides Host, User-Agent and Connection
  };
  // Accept is added only when the caller sends none, and the lower-case `accept` in the last case
  // counts as one. A name given twice is sent twice, not merged.
  const std::vector<Case> cases{
      {std::nullopt, {{"X-From-Check", "1"}, {"Accept", "application/octet-stream"}}},
      {Headers{}, {{"Accept", "application/octet-stream"}}},
      {Headers{{"X-Twice", "a"}, {"X-Twice", "b"}, {"accept", "text/plain"}},
       {{"X-Twice", "a"}, {"X-Twice", "b"}, {"accept", "text/plain"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The empty last argument sets no progress callbacks, and the download must work without them.
    auto package = updater::download(update, {.headers = cases[i].replacement, .timeout = std::nullopt}, {});
    ASSERT_TRUE(package) << package.error().message;
    std::vector<std::pair<std::string, std::string>> sent;
    // The server keeps its requests in order and each download makes one, so request i belongs to
    // case i.
    const auto request = server.requests().at(i);
    for (const auto& h : request["headers"]) {
      const auto name = h.at(0).get<std::string>();
      if (name != "Host" && name != "User-Agent" && name != "Connection")
        sent.emplace_back(support::ascii_lower(name), h.at(1).get<std::string>());
    }
    // The HTTP library orders and spells the names as it likes (they are case-insensitive):
    // which are sent, and each value, is what counts.
    auto expected = cases[i].expected;
    // Names are lowered before sorting because capitals sort ahead of small letters, and `Accept`
    // and `accept` would otherwise land in different places.
    for (auto& [name, value] : expected) name = support::ascii_lower(name);
    std::ranges::sort(sent);
    std::ranges::sort(expected);
    EXPECT_EQ(sent, expected);
  }
}

}  // namespace
}  // namespace updater_commands_test
