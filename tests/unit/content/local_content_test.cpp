#include "shell/local_content.h"

#include "context/content/content.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace wick {
namespace {

using namespace std::string_literals;

const std::string& page() {
  static const std::string text = context::lookup_content("/index.html").value();
  return text;
}

// Serves `entries` and records every key asked for.
struct FakeContent {
  std::map<std::string, std::string, std::less<>> entries;
  std::vector<std::string> asked;

  ContentLookup lookup() {
    return [this](std::string_view key) -> std::optional<std::string> {
      asked.emplace_back(key);
      auto it = entries.find(key);
      return it == entries.end() ? std::nullopt : std::optional(it->second);
    };
  }
};

TEST(LocalContent, EveryRequestReceivesTheLoadingPage) {
  for (std::string_view uri : {
           "wick://localhost",
           "wick://localhost/",
           "wick://localhost/index.html",
           "wick://localhost/index",
           "wick://localhost/app.js",
           "wick://localhost/styles/main.css?v=2#top",
           "wick://localhost/index.html?x=1#y",
           "wick://localhost/%69ndex%2Ehtml",
           "wick://localhost/%zz%E2%82/",
           "wick://localhost//",
           "https://app.vantle.io/index.html",
       }) {
    const auto response = serve_local_content(uri, "https://app.vantle.io");
    EXPECT_EQ(response.status, 200) << uri;
    EXPECT_EQ(response.content_type, "text/html") << uri;  // sniffed from the page, whatever the path says
    EXPECT_EQ(response.allow_origin, "https://app.vantle.io") << uri;
    EXPECT_EQ(response.body, page()) << uri;
  }
}

TEST(LocalContent, LooksUpTheDecodedPathThenFallsBack) {
  const std::pair<std::string_view, std::vector<std::string>> cases[] = {
      {"wick://localhost", {"/index.html"}},
      {"wick://localhost/index.html", {"/index.html"}},
      {"wick://localhost/index", {"/index", "/index.html"}},
      {"wick://localhost/index/", {"/index", "/index.html"}},
      {"wick://localhost/%69ndex%2Ehtml", {"/index.html"}},
      {"wick://localhost/docs", {"/docs", "/docs.html", "/docs/index.html", "/index.html"}},
      {"wick://localhost//", {"/", "/.html", "//index.html", "/index.html"}},
      {"wick://localhost/a%2Fb%20c?q=/x#/y", {"/a/b c", "/a/b c.html", "/a/b c/index.html", "/index.html"}},
      {"wick://localhost/caf%C3%A9", {"/café", "/café.html", "/café/index.html", "/index.html"}},
      // Bad escapes stay as written; bytes that are not UTF-8 become U+FFFD, one per
      // maximal ill-formed sequence.
      {"wick://localhost/%zz%4", {"/%zz%4", "/%zz%4.html", "/%zz%4/index.html", "/index.html"}},
      {"wick://localhost/%F0%9F.", {"/\uFFFD.", "/\uFFFD..html", "/\uFFFD./index.html", "/index.html"}},
      {"wick://localhost/%C0%AF", {"/\uFFFD\uFFFD", "/\uFFFD\uFFFD.html", "/\uFFFD\uFFFD/index.html", "/index.html"}},
      {"https://elsewhere.example/docs", {"/index.html"}},
  };
  for (const auto& [uri, keys] : cases) {
    FakeContent content{{{"/index.html", "<!DOCTYPE html>"}}};
    serve_local_content(uri, "", content.lookup());
    EXPECT_EQ(content.asked, keys) << uri;
  }
}

TEST(LocalContent, LogsEachFallbackAtDebugLevel) {
  fakes::LogCapture log;
  serve_local_content("wick://localhost/app.js", "");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "debug Asset `app.js` not found; fallback to app.js.html",
                             "debug Asset `app.js` not found; fallback to app.js/index.html",
                             "debug Asset `app.js` not found; fallback to index.html",
                         }));
}

TEST(LocalContent, LabelsContentBySignatureThenByTheRequestedExtension) {
  const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;
  const std::pair<std::string_view, std::string_view> by_extension[] = {
      {"style.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"app.js", "text/javascript"},
      {"app.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.bin", "application/octet-stream"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"README", "text/html"},
      {"a.unknown", "text/html"},
      {"a.b/c", "text/html"},
      {"a.JS", "text/html"},
  };
  for (const auto& [path, type] : by_extension) {
    FakeContent content{{{"/" + std::string(path), "plain bytes"}}};
    EXPECT_EQ(serve_local_content("wick://localhost/" + std::string(path), "", content.lookup()).content_type, type)
        << path;
  }
  struct Case {
    std::string_view uri, key, content, type;
  } cases[] = {
      {"wick://localhost/logo.txt", "/logo.txt", png, "image/png"},  // the signature wins
      {"wick://localhost/logo.svg", "/logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      // The requested path decides, not the key that was found in the end.
      {"wick://localhost/data.json", "/data.json.html", "{}", "application/json"},
      {"wick://localhost/docs", "/docs/index.html", "{}", "text/html"},
  };
  for (const auto& c : cases) {
    FakeContent content{{{std::string(c.key), std::string(c.content)}}};
    const auto response = serve_local_content(c.uri, "", content.lookup());
    EXPECT_EQ(response.content_type, c.type) << c.uri;
    EXPECT_EQ(response.body, c.content) << c.uri;
  }
}

TEST(LocalContent, PassesHtmlThroughAsTextAndOtherContentAsBytes) {
  FakeContent content{{{"/broken.html", "\xff<p>ok</p>"}, {"/broken.bin", "\xff\x00\x01"s}}};
  EXPECT_EQ(serve_local_content("wick://localhost/broken.html", "", content.lookup()).body, "\uFFFD<p>ok</p>");
  EXPECT_EQ(serve_local_content("wick://localhost/broken.bin", "", content.lookup()).body, "\xff\x00\x01"s);
}

TEST(LocalContent, AnswersWithAnErrorWhenNothingCanBeRead) {
  fakes::LogCapture log;
  FakeContent undecodable;  // what the real table gives when its stored page does not decompress
  const auto response = serve_local_content("wick://localhost/app.js?x", "https://app.vantle.io", undecodable.lookup());
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.allow_origin, "https://app.vantle.io");
  EXPECT_EQ(response.body, "asset not found: app.js");
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(), "error asset not found: app.js");
}

TEST(LocalContent, AllowsTheOriginOfTheStartPage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://app.vantle.io/", "https://app.vantle.io"},
      {"https://app.vantle.io", "https://app.vantle.io"},
      {"HTTPS://App.Vantle.IO:443/chat?x#y", "https://app.vantle.io"},  // default port: none
      {"https://user:secret@app.vantle.io/", "https://app.vantle.io"},
      {"http://127.0.0.1:8080/page", "http://127.0.0.1:8080"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      {"wick://localhost/", "wick://localhost"},
      {"about:blank", ""},
      {"not a url", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of_start_url(url), origin) << url;
}

}  // namespace
}  // namespace wick
