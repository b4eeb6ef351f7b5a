/*
 * Turns the updater's JSON configuration section into typed settings, or into one error whose
 * wording is fixed. Each test builds a section in place and passes it to read_settings, then
 * checks the fields of the result or the full error message. The tests share only the key constant
 * and can run in any order. Between them they pin down the defaults, the two spellings of option
 * names, the rule on endpoint schemes and the form in which endpoint URLs are kept.
 */
#include "updater/settings.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using updater::read_settings;

namespace {

// `pubkey` is the one required field, so sections that test something else carry this value to get
// past that check. It must come back unchanged, as text.
constexpr const char* kKey = "dW50cnVzdGVk";

TEST(UpdaterSettings, TheShippedShapeReads) {
  const json section = {{"active", true},
                        {"dialog", true},
                        {"endpoints", json::array({"https://app.vantle.io/desktop/updater/latest.json"})},
                        {"pubkey", kKey}};
  auto settings = read_settings(section);
  ASSERT_TRUE(settings) << settings.error().message;
  // The size is asserted, not just expected, because the next line indexes the list.
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].href(), "https://app.vantle.io/desktop/updater/latest.json");
  EXPECT_EQ(settings->pubkey, kKey);
  // Flags the section leaves out must read as false, so loosening transport or certificate checks
  // always takes an explicit entry.
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings->windows);
  EXPECT_TRUE(settings->active);
  EXPECT_TRUE(settings->dialog);
}

// The two defaults differ: a missing `active` reads as false, a missing `dialog` as true. A
// section without endpoints is also accepted here.
TEST(UpdaterSettings, WithoutActiveAndDialogTheAppDoesNotCheckByItself) {
  auto settings = read_settings(json{{"pubkey", kKey}});
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_FALSE(settings->active);
  EXPECT_TRUE(settings->dialog);
}

// Pointers to members let one loop pair each spelling with its field. Each spelling is tried
// alone, because giving both at once is an error.
TEST(UpdaterSettings, FlagsReadUnderEitherName) {
  const std::pair<const char*, bool updater::Settings::*> flags[] = {
      {"dangerousInsecureTransportProtocol", &updater::Settings::dangerous_insecure_transport_protocol},
      {"dangerous-insecure-transport-protocol", &updater::Settings::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", &updater::Settings::dangerous_accept_invalid_certs},
      {"dangerous-accept-invalid-certs", &updater::Settings::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", &updater::Settings::dangerous_accept_invalid_hostnames},
      {"dangerous-accept-invalid-hostnames", &updater::Settings::dangerous_accept_invalid_hostnames},
  };
  for (const auto& [name, field] : flags) {
    auto settings = read_settings(json{{"pubkey", kKey}, {name, true}});
    ASSERT_TRUE(settings) << name << ": " << settings.error().message;
    EXPECT_TRUE((*settings).*field) << name;
  }
}

TEST(UpdaterSettings, FailuresAndTheirTexts) {
  struct Case {
    const char* name;
    // An empty optional means there is no section at all and is reported as null. An empty object
    // is a section, and fails later, on the missing key.
    std::optional<json> section;
    std::string message;
  };
  // Giving an option under both names fails even when the values agree, and the message uses the
  // camelCase name whichever spelling came second. In the http case the first endpoint is fine and
  // the second is not, so one good endpoint does not excuse another.
  const Case cases[] = {
      {"no pubkey", json{{"endpoints", json::array()}}, "missing field `pubkey`"},
      {"empty section", json::object(), "missing field `pubkey`"},
      {"absent section", std::nullopt, "invalid type: null, expected struct Config"},
      {"not an object", json::array(), "invalid type: sequence, expected struct Config"},
      {"pubkey not a string", json{{"pubkey", 5}}, "invalid type: integer `5`, expected a string"},
      {"flag under both names",
       json{{"pubkey", kKey}, {"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-certs", true}},
       "duplicate field `dangerousAcceptInvalidCerts`"},
      {"both names, insecure transport",
       json{{"pubkey", kKey},
            {"dangerousInsecureTransportProtocol", false},
            {"dangerous-insecure-transport-protocol", false}},
       "duplicate field `dangerousInsecureTransportProtocol`"},
      {"flag not a boolean", json{{"pubkey", kKey}, {"dangerous-accept-invalid-hostnames", "yes"}},
       "invalid type: string \"yes\", expected a boolean"},
      {"active not a boolean", json{{"pubkey", kKey}, {"active", 1}}, "invalid type: integer `1`, expected a boolean"},
      {"endpoints not a list", json{{"pubkey", kKey}, {"endpoints", "https://x/"}},
       "invalid type: string \"https://x/\", expected a sequence"},
      {"endpoint not a string", json{{"pubkey", kKey}, {"endpoints", json::array({1})}},
       "invalid type: integer `1`, expected a string"},
      {"endpoint not a URL", json{{"pubkey", kKey}, {"endpoints", json::array({"/latest.json"})}},
       "invalid value: string \"/latest.json\", expected relative URL without a base"},
      {"http endpoint", json{{"pubkey", kKey}, {"endpoints", json::array({"https://a/1", "http://a/2"})}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"HTTPS in capitals is still https",
       json{{"pubkey", kKey}, {"endpoints", json::array({"HTTPS://a/1", "ftp://a/2"})}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {"windows not an object", json{{"pubkey", kKey}, {"windows", "quiet"}},
       "invalid type: string \"quiet\", expected struct WindowsConfig"},
      {"windows install mode unknown", json{{"pubkey", kKey}, {"windows", {{"installMode", "loud"}}}},
       "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
      {"windows args not strings", json{{"pubkey", kKey}, {"windows", {{"installer-args", json::array({1})}}}},
       "invalid type: integer `1`, expected a string"},
      {"windows mode under both names",
       json{{"pubkey", kKey}, {"windows", {{"installMode", "quiet"}, {"install-mode", "quiet"}}}},
       "duplicate field `installMode`"},
  };
  for (const auto& c : cases) {
    auto settings = read_settings(c.section);
    // Stops here if the section was accepted, since the next line reads an error that would not
    // exist.
    ASSERT_FALSE(settings) << c.name;
    EXPECT_EQ(settings.error().message, c.message) << c.name;
  }
}

// The same http scheme is refused without the flag, so the flag alone makes the difference.
TEST(UpdaterSettings, InsecureTransportAllowsOtherSchemes) {
  auto settings = read_settings(json{{"pubkey", kKey},
                                     {"endpoints", json::array({"http://127.0.0.1:8080/latest.json"})},
                                     {"dangerousInsecureTransportProtocol", true}});
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints[0].scheme(), "http");
}

// Unknown keys are ignored so that they do not stop the app from reading its settings, while an
// unknown value of a known key, such as an install mode, is an error. The windows part stays JSON
// and is looked up by key.
TEST(UpdaterSettings, WellFormedWindowsSettingsAndUnknownKeysAreAccepted) {
  auto settings = read_settings(json{{"pubkey", kKey},
                                     {"windows", {{"installMode", "passive"}, {"installerArgs", json::array({"/S"})}}},
                                     {"somethingElse", {1, 2}}});
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_TRUE(settings->windows);
  EXPECT_EQ((*settings->windows)["installMode"], "passive");
}

// URL parsing percent-encodes braces in a path but not in a query. So `{{target}}` is held as
// `%7B%7Btarget%7D%7D` while `{{current_version}}` after the `?` stays as written, and code that
// fills in the placeholders has to recognise both forms.
TEST(UpdaterSettings, BracesInTheEndpointPathAreEncodedAtLoad) {
  auto settings = read_settings(json{
      {"pubkey", kKey}, {"endpoints", json::array({"https://u.example/{{target}}/{{arch}}?v={{current_version}}"})}});
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->endpoints[0].href(),
            "https://u.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D?v={{current_version}}");
}

}  // namespace
