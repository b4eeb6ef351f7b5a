#include "opener/scope.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenScope, AdmitsWebMailAndPhoneLinksByTheirStartOnly) {
  struct Case {
    const char* link;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/path?q=1#top", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:5551234", true},
      {"tel:+15551234", false},  // "+" is not a word character
      {"HTTPS://ab", false},     // case-sensitive
      {"file:///etc/hosts", false},
      {"ftp://example.com", false},
      {" https://ab", false},               // anchored at the start
      {"https://a", false},                 // nothing after the first word character
      {"https://ab\nmore text", true},      // only the start has to match
      {"https://a\nb", false},              // "." stops at the line feed
      {"https://a\rb", true},               // but not at a carriage return
      {"https://\xC3\xA9t\xC3\xA9", true},  // Unicode letters are word characters
      {"https://\xE2\x82\xAC"
       "ab",
       false},                        // a currency sign is not
      {"https://_x", true},           // connector punctuation is
      {"https://\xFF\xFEzz", false},  // not UTF-8
      {"-https://ab", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener::in_open_scope(c.link), c.allowed) << c.link;
}

}  // namespace
