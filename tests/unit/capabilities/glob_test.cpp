#include "context/capabilities/glob.h"

#include <gtest/gtest.h>

#include <string_view>

namespace context::capabilities {
namespace {

struct GlobCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(Glob, MatchesLikeShellPatterns) {
  const GlobCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*", "any/thing", true},
      {"**", "x", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*-settings", "user-settings", true},
      {"*-settings", "user-settings-2", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcZ", false},
      {"*ab", "aab", true},  // the star has to give back what it first took
      {"*a*a*a", "aaa", true},
      {"*a*a*a*", "aa", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xc3\xa9", true},  // one character, two bytes
      {"??", "\xc3\xa9", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[ab-]", "-", true},
      {"[*]", "*", true},
      {"[*]", "a", false},
      {"[abc", "[abc", true},  // unclosed: a literal bracket
      {"[abc", "a", false},
      {"https://*.example.com/*", "https://app.example.com/chat", true},
      {"https://*.example.com/*", "https://example.com/chat", false},
      {"https://*.example.com/*", "http://app.example.com/chat", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << '"' << c.pattern << "\" vs \"" << c.text << '"';
}

}  // namespace
}  // namespace context::capabilities
