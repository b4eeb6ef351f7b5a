/*
 * Feeds JSON values to read_manifest and compares the parsed fields or the complete error text. A
 * manifest is either flat, with url and signature at the top, or has a `platforms` map; `entries`
 * holds one of the two, and flat() tells which before std::get is used. The flat() helper of this
 * file supplies a valid manifest in which a case changes a member, so that a single rule is broken
 * at a time. Since whole texts are compared, rewording an error also means changing the tables
 * here.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using updater::read_manifest;

namespace {

// The extra members replace those of the same name. A null is stored as a null and does not remove
// the member, so cases about an absent member write out their JSON in full.
json flat(json extra = json::object()) {
  json m = {{"version", "0.2.0"}, {"url", "https://dl.example/v.deb"}, {"signature", "c2ln"}};
  m.update(extra);
  return m;
}

TEST(Manifest, FlatForm) {
  // The leading v is dropped from the version, and a member the reader does not know is ignored.
  auto m = read_manifest(json{{"version", "v0.2.0"},
                              {"notes", "Fixes"},
                              {"pub_date", "2024-05-01T12:00:00Z"},
                              {"url", "https://dl.example/v.deb"},
                              {"signature", "c2ln"},
                              {"unknown", 1}});
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->version.to_string(), "0.2.0");
  EXPECT_EQ(m->notes, "Fixes");
  ASSERT_TRUE(m->pub_date);
  EXPECT_EQ(m->pub_date->year, 2024);
  // Asserted first because std::get throws when the variant holds the other form.
  ASSERT_TRUE(m->flat());
  EXPECT_EQ(std::get<updater::PlatformEntry>(m->entries).url.href(), "https://dl.example/v.deb");
  EXPECT_EQ(std::get<updater::PlatformEntry>(m->entries).signature, "c2ln");
}

TEST(Manifest, PlatformFormIgnoresTopLevelUrlAndSignature) {
  // `name` stands in for `version` here. The top-level url and signature would both be rejected in
  // the flat form, so a successful read shows that they are not looked at once `platforms` is
  // present. The unknown member inside an entry is ignored as well.
  auto m = read_manifest(json{{"name", "1.0.0"},
                              {"url", "not a url"},
                              {"signature", 5},
                              {"platforms",
                               {{"linux-x86_64", {{"url", "https://dl.example/a"}, {"signature", "a"}}},
                                {"linux-x86_64-deb", {{"url", "https://dl.example/b"}, {"signature", "b"}, {"x", 1}}}}}});
  ASSERT_TRUE(m) << m.error().message;
  ASSERT_FALSE(m->flat());
  const auto& platforms = std::get<updater::Platforms>(m->entries);
  EXPECT_EQ(platforms.size(), 2u);
  EXPECT_EQ(platforms.at("linux-x86_64-deb").url.href(), "https://dl.example/b");
}

TEST(Manifest, VersionForms) {
  struct Case {
    json version;
    std::string expected;  // rendered, or the error text
    bool ok;
  };
  // Every leading lowercase v is stripped, so vv0.2.0 reads as 0.2.0 and a lone v leaves an empty
  // string, which has its own text. A capital V and a leading blank are not stripped and fail at
  // the major number. A value that is not a string is rejected by type, without the field name in
  // the text.
  const Case cases[] = {
      {"0.2.0", "0.2.0", true},
      {"v0.2.0", "0.2.0", true},
      {"vv0.2.0", "0.2.0", true},
      {"v1.0.0-rc.1+b.5", "1.0.0-rc.1+b.5", true},
      {"V0.2.0", "invalid value for `version`: unexpected character 'V' while parsing major version number", false},
      {"0.2", "invalid value for `version`: unexpected end of input while parsing minor version number", false},
      {" 0.2.0", "invalid value for `version`: unexpected character ' ' while parsing major version number", false},
      {"v", "invalid value for `version`: empty string, expected a semver version", false},
      {1, "invalid type: integer `1`, expected a string", false},
      {nullptr, "invalid type: null, expected a string", false},
  };
  for (const auto& c : cases) {
    // The other members are valid, so only the version can make the read fail.
    auto m = read_manifest(json{{"version", c.version}, {"url", "https://x/"}, {"signature", "s"}});
    ASSERT_EQ(m.has_value(), c.ok) << c.version.dump();
    EXPECT_EQ(c.ok ? m->version.to_string() : m.error().message, c.expected) << c.version.dump();
  }
}

TEST(Manifest, RejectionsAndTheirTexts) {
  struct Case {
    const char* name;
    json manifest;
    std::string message;
  };
  // Null and absent are alike for the flat url and for `platforms`, where a null means the flat
  // form. Inside a platform entry a null signature is a type error, while an absent one is a
  // missing field. Giving both `version` and `name` counts as a duplicate, even with equal values.
  // The two dates fail at different points: 2024-05-01 ends before the separator, and the longer
  // one has a time but no offset.
  const Case cases[] = {
      {"not an object", json::array(), "invalid type: sequence, expected struct RemoteRelease"},
      {"no version", json{{"url", "https://x/"}, {"signature", "s"}}, "missing field `version`"},
      {"version and name", flat({{"name", "0.2.0"}}), "duplicate field `version`"},
      {"flat without url", json{{"version", "0.2.0"}, {"signature", "s"}},
       "the `url` field was not set on the updater response"},
      {"flat with null url", flat({{"url", nullptr}}), "the `url` field was not set on the updater response"},
      {"null platforms is the flat form", json{{"version", "0.2.0"}, {"platforms", nullptr}},
       "the `url` field was not set on the updater response"},
      {"flat without signature", json{{"version", "0.2.0"}, {"url", "https://x/"}},
       "the `signature` field was not set on the updater response"},
      {"flat url not a URL", flat({{"url", "x"}}), "invalid value: string \"x\", expected relative URL without a base"},
      {"notes not a string", flat({{"notes", json::array()}}), "invalid type: sequence, expected a string"},
      {"pub_date not RFC 3339", flat({{"pub_date", "2024-05-01"}}),
       "invalid value for `pub_date`: the 'separator' component could not be parsed"},
      {"pub_date without offset", flat({{"pub_date", "2024-05-01T00:00:00"}}),
       "invalid value for `pub_date`: the 'offset hour' component could not be parsed"},
      {"platforms not a map", flat({{"platforms", json::array()}}), "invalid type: sequence, expected a map"},
      {"entry not a map", flat({{"platforms", {{"linux-x86_64", "x"}}}}),
       "invalid type: string \"x\", expected struct ReleaseManifestPlatform"},
      {"entry without url", flat({{"platforms", {{"linux-x86_64", {{"signature", "s"}}}}}}), "missing field `url`"},
      {"entry without signature", flat({{"platforms", {{"linux-x86_64", {{"url", "https://x/"}}}}}}),
       "missing field `signature`"},
      {"entry with a null signature", flat({{"platforms", {{"a", {{"url", "https://x/"}, {"signature", nullptr}}}}}}),
       "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto m = read_manifest(c.manifest);
    // Asserted, because reading the error of a successful result is not valid.
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().message, c.message) << c.name;
  }
}

// A null is treated like a missing member, not as a value of the wrong type.
TEST(Manifest, NullOptionalMembersAreAbsent) {
  auto m = read_manifest(flat({{"notes", nullptr}, {"pub_date", nullptr}}));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_FALSE(m->notes);
  EXPECT_FALSE(m->pub_date);
}

}  // namespace
