// The parts of the check that need no network: version encoding, templating, headers.
#include "updater/check.h"

#include <gtest/gtest.h>

namespace {

using support::http::Header;

TEST(CheckPieces, VersionTextEncodesPlusControlsAndNonAscii) {
  struct Case {
    std::string version;
    std::string encoded;
  };
  const Case cases[] = {
      {"0.1.2", "0.1.2"},
      {"0.1.2+5", "0.1.2%2B5"},
      {"1.0.0+7", "1.0.0%2B7"},
      {"1.0.0-rc.1+a.b-c", "1.0.0-rc.1%2Ba.b-c"},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::encode_version(*support::semver::parse(c.version)), c.encoded);
  // A version made in code can hold any bytes in its identifiers.
  support::semver::Version odd{1, 2, 3, {"a\x01\x7f\xc3\xa9"}, {}};
  EXPECT_EQ(updater::encode_version(odd), "1.2.3-a%01%7F%C3%A9");
}

TEST(CheckPieces, TemplateReplacementsInOrder) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"https://u/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
       "https://u/linux/x86_64/1.0.0%2B7/deb"},
      {"https://u/x?t={{target}}&a={{arch}}&v={{current_version}}&k={{bundle_type}}&t2={{target}}",
       "https://u/x?t=linux&a=x86_64&v=1.0.0%2B7&k=deb&t2=linux"},
      {"https://u/latest.json", "https://u/latest.json"},
      {"https://u/{{TARGET}}", "https://u/{{TARGET}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::apply_template(c.url, "1.0.0%2B7", "linux", "deb"), c.expected);
  // Replacements run in order over the text produced so far: a target that spells a later
  // placeholder is replaced again; an earlier one is not.
  EXPECT_EQ(updater::apply_template("https://u/{{target}}", "V", "{{arch}}-{{current_version}}", "deb"),
            "https://u/x86_64-{{current_version}}");
}

TEST(CheckPieces, ARepeatedHeaderNameReplacesTheEarlierPair) {
  EXPECT_EQ(updater::merge_headers({{"X-A", "1"}, {"B", "b"}, {"x-a", "2"}}),
            (std::vector<Header>{{"x-a", "2"}, {"B", "b"}}));
  EXPECT_EQ(updater::merge_headers({}), std::vector<Header>{});
}

TEST(CheckPieces, UserAgentIsOneProductToken) {
  EXPECT_EQ(updater::user_agent(), std::string("vantle-updater/") + VANTLE_TEST_VERSION);
}

}  // namespace
