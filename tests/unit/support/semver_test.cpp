/*
 * Checks parsing, printing, ordering and equality of semantic versions. Parsed versions are
 * compared with their parts and printed back to the same text, and rejected ones must give an
 * exact message. The ordering tests parse chains of versions and compare neighbours in both
 * directions. Build metadata takes part in ordering and equality here, although SemVer itself
 * leaves it out of precedence.
 */
#include "support/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using support::semver::parse;
using support::semver::Version;

namespace {

TEST(Semver, ReadsValidForms) {
  struct Case {
    std::string text;
    Version expected;
  };
  // Identifiers are held as text, which is why `001` in build metadata keeps its zeros and a
  // pre-release number of 23 digits is allowed. The three main numbers have to fit 64 bits, and
  // 18446744073709551615 is the largest that does. `0a` may start with a zero because it is not a
  // number, and hyphens after the first one belong to the identifier.
  const Case cases[] = {
      {"0.1.2", {0, 1, 2, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-0a", {1, 0, 0, {"0a"}, {}}},
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+001", {1, 0, 0, {}, {"001"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
      {"1.2.3-99999999999999999999999", {1, 2, 3, {"99999999999999999999999"}, {}}},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.expected) << c.text;
    // Nothing is normalised on reading, so printing must return the input exactly.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Semver, RejectsInvalidFormsWithTheirText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // When the input ends early, the message names the number last read: `0.2` reports the minor
  // version, though the patch version is what is absent. Unprintable and non-ASCII bytes are shown
  // as hex, one byte at a time, so `é` is reported by its first byte, `\xc3`. A leading zero is an
  // error in a numeric pre-release identifier, but not in build metadata.
  const Case cases[] = {
      {"", "empty string, expected a semver version"},
      {"0.2", "unexpected end of input while parsing minor version number"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"V0.2.0", "unexpected character 'V' while parsing major version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2.3\n", "unexpected character '\\x0a' after patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a.", "empty identifier segment in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+a..b", "empty identifier segment in build metadata"},
      {"1.2.3-a_b", "unexpected character '_' while parsing pre-release identifier"},
      {"1.2.3+a+b", "unexpected character '+' while parsing build metadata"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.x", "unexpected character 'x' while parsing patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"1.2.3-\xc3\xa9", "unexpected character '\\xc3' while parsing pre-release identifier"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().message, c.message) << c.text;
  }
}

// Each list is in ascending order, every element strictly greater than the one before.
TEST(Semver, OrdersByPrecedenceThenBuildMetadata) {
  // Of two lists where one begins the other, the shorter is lower, yet a version with no
  // pre-release at all ranks above its pre-releases. The 20- and 21-digit numbers exceed 64 bits
  // and must still compare by value; as text, `1000...` would sort before `999...`. In build
  // metadata `0` and `00` have equal value, so text decides and `0` comes first; likewise `01`
  // comes before `1`.
  const std::vector<std::vector<std::string>> chains = {
      // SemVer 2.0.0's own example.
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
       "1.0.0-rc.1", "1.0.0"},
      {"0.1.1", "0.1.2-beta.1", "0.1.2-rc.1", "0.1.2", "0.1.2+1", "0.1.2+2", "0.1.3-beta.1", "0.1.3"},
      {"1.9.0", "1.10.0", "1.11.0", "2.0.0"},
      {"1.0.0-2", "1.0.0-10", "1.0.0-a"},           // numeric by value, numeric before alphanumeric
      {"1.0.0-A", "1.0.0-Z", "1.0.0-a"},            // byte order
      {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
      // Build metadata: none < any; numeric by value (leading zeros ignored, then as text);
      // numeric before non-numeric; byte order; a longer list above its prefix.
      {"1.0.0", "1.0.0+0", "1.0.0+00", "1.0.0+01", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.1",
       "1.0.0+b"},
      {"1.0.0-rc.1+zzz", "1.0.0"},  // build metadata only breaks ties
  };
  for (const auto& chain : chains) {
    // Starts at 1 because each version is compared with the one before it; versions further apart
    // are not compared directly.
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const auto lower = parse(chain[i - 1]), higher = parse(chain[i]);
      // Both results are dereferenced below, so a version that fails to parse has to stop the test
      // here.
      ASSERT_TRUE(lower && higher) << chain[i - 1] << " " << chain[i];
      EXPECT_LT(*lower, *higher) << chain[i - 1] << " < " << chain[i];
      EXPECT_GT(*higher, *lower) << chain[i] << " > " << chain[i - 1];
      // Equality has to agree with the ordering: versions that rank differently, even by build
      // metadata alone, are not equal.
      EXPECT_NE(*lower, *higher);
    }
  }
}

TEST(Semver, EqualityComparesEveryPart) {
  EXPECT_EQ(*parse("1.2.3-a.1+b.2"), *parse("1.2.3-a.1+b.2"));
  EXPECT_NE(*parse("1.2.3+b"), *parse("1.2.3"));
  // Equal versions must also compare as equal through `<=>`, so that sorting and `==` give the
  // same answer.
  EXPECT_EQ(*parse("1.2.3+b") <=> *parse("1.2.3+b"), std::strong_ordering::equal);
}

}  // namespace
