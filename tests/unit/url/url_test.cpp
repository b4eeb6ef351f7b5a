// Behaviour the web-platform-tests data does not pin down: the failure texts callers show,
// invalid UTF-8 input, and the null-versus-empty distinction of the component getters.
#include <gtest/gtest.h>

#include "support/url/url.h"

namespace {

struct FailureCase {
  const char* input;
  const char* message;
};

TEST(UrlParse, FailuresCarryTheirFixedText) {
  const FailureCase cases[] = {
      {"example.com/path", "relative URL without a base"},
      {"http://h:65536/", "invalid port number"},
      {"http://h:8o/", "invalid port number"},
      {"http:///", "empty host"},
      {"http://user@/", "empty host"},
      {"sc://:80/", "empty host"},
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://a\u200Db/", "invalid international domain name"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://a b/", "invalid domain character"},
      {"http://a%25b/", "invalid domain character"},
      {"sc://a<b/", "invalid domain character"},
  };
  for (const auto& [input, message] : cases) {
    const auto parsed = support::url::parse(input);
    ASSERT_FALSE(parsed) << input << " parsed as " << parsed->href();
    EXPECT_EQ(parsed.error().message, message) << input;
  }
}

TEST(UrlParse, InvalidUtf8ReadsAsReplacementCharacters) {
  // A lone continuation byte, a sequence cut short by ASCII, and a truncated one at the end:
  // each maximal invalid run is one U+FFFD.
  const auto parsed = support::url::parse(
      "sc:/a\x80"
      "b\xE2\x82"
      "c?\xF0\x9F\x98");
  ASSERT_TRUE(parsed);
  // %EF%BF%BD is U+FFFD in UTF-8. There are three of them for six invalid bytes: 80 alone, E2 82
  // ended by the c, and F0 9F 98 ended by the end of the input.
  EXPECT_EQ(parsed->href(), "sc:/a%EF%BF%BDb%EF%BF%BDc?%EF%BF%BD");
  // In a host the replacement character is not encoded but refused, so the same kind of input
  // fails.
  EXPECT_FALSE(
      support::url::parse("http://ex\xFF"
                          "ample.com/"));
}

TEST(UrlParse, ResolvesAgainstBase) {
  const auto base = support::url::parse("https://user:pw@example.com:8443/a/b/c?q#f");
  ASSERT_TRUE(base);
  // The base path is /a/b/c: a relative path first drops c, and ".." then drops b, which gives
  // /a/d. "?x" keeps the path but loses the old query and fragment, "#y" keeps the query too, and
  // "//other/p" keeps the scheme alone. A backslash counts as a slash here, and a repeated scheme
  // without slashes is still relative to the base.
  const std::pair<const char*, const char*> cases[] = {
      {"../d", "https://user:pw@example.com:8443/a/d"},     {"?x", "https://user:pw@example.com:8443/a/b/c?x"},
      {"#y", "https://user:pw@example.com:8443/a/b/c?q#y"}, {"//other/p", "https://other/p"},
      {"\\x", "https://user:pw@example.com:8443/x"},        {"HTTPS:rel", "https://user:pw@example.com:8443/a/b/rel"},
  };
  for (const auto& [input, href] : cases) {
    const auto parsed = support::url::parse(input, &*base);
    ASSERT_TRUE(parsed) << input;
    EXPECT_EQ(parsed->href(), href) << input;
  }
}

// The web-platform-tests snapshot in use has no file: cases, so the drive-letter and
// localhost rules are pinned here.
TEST(UrlParse, FileUrls) {
  struct Case {
    const char* input;
    const char* base;
    const char* href;
  };
  const Case cases[] = {
      {"file:c:\\foo\\bar.html", nullptr, "file:///c:/foo/bar.html"},
      {"file://localhost/x", nullptr, "file:///x"},
      {"file://LOCALHOST", nullptr, "file:///"},
      {"file://C|/a/../..", nullptr, "file:///C:/"},
      {"file://host/C:/x", nullptr, "file://host/C:/x"},
      {"file:/x/a:b/../y", nullptr, "file:///x/y"},
      {"file:", nullptr, "file:///"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/x", "file://h/C:/dir/f", "file://h/C:/x"},
      {"C|", "file://host/D:/dir/file", "file://host/C:"},
      {"C|a", "file://host/dir/file", "file://host/dir/C|a"},
      {"//localhost//pig", "file://lion/", "file:////pig"},
      {"?x", "file:///C:/dir/f?q", "file:///C:/dir/f?x"},
  };
  for (const auto& [input, base_text, href] : cases) {
    // For rows without a base, a default Result has to count as a success in the next check; parse
    // is then given a null pointer and not this value.
    const auto base = base_text ? support::url::parse(base_text) : support::Result<support::url::Url>();
    ASSERT_TRUE(base) << base_text;
    const auto parsed = support::url::parse(input, base_text ? &*base : nullptr);
    ASSERT_TRUE(parsed) << input;
    EXPECT_EQ(parsed->href(), href) << input;
  }
  // A file URL can carry neither a user name nor a port.
  EXPECT_FALSE(support::url::parse("file://user@host/"));
  EXPECT_FALSE(support::url::parse("file://host:80/"));
}

TEST(UrlParse, NullAndEmptyComponentsDiffer) {
  const auto bare = support::url::parse("sc:/p");
  // Here the authority, the query and the fragment are all present but empty, while the URL above
  // has none of them.
  const auto marked = support::url::parse("sc:///p?#");
  ASSERT_TRUE(bare && marked);
  EXPECT_FALSE(bare->has_host());
  EXPECT_FALSE(bare->query());
  EXPECT_FALSE(bare->fragment());
  EXPECT_TRUE(marked->has_host());
  EXPECT_EQ(marked->hostname(), "");
  EXPECT_EQ(marked->query(), "");
  EXPECT_EQ(marked->fragment(), "");
  // search() and hash() give "" for an empty part, without its ? or #, so only query() and
  // fragment() tell empty from missing.
  EXPECT_EQ(marked->search(), "");
  EXPECT_EQ(marked->hash(), "");
}

TEST(UrlParse, DefaultPortIsNull) {
  // Ports are compared as decimal numbers, so 0443 is 443, the https default, and is dropped;
  // 08443 is 8443 and stays, without its zero.
  const auto standard = support::url::parse("https://h:0443/");
  const auto other = support::url::parse("https://h:08443/");
  ASSERT_TRUE(standard && other);
  EXPECT_FALSE(standard->port());
  EXPECT_EQ(standard->host(), "h");
  EXPECT_EQ(other->port(), 8443);
  EXPECT_EQ(other->host(), "h:8443");
  // Equal after normalising: the scheme and host become lower case and the default port is gone.
  EXPECT_EQ(*standard, *support::url::parse("HTTPS://H/"));
}

}  // namespace
