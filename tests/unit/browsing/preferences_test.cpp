#include "browsing/preferences.h"
#include "browsing/zoom_levels.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

TEST(Preferences, RoundTripsAnswersAndZoom) {
  Preferences preferences;
  preferences.media = {{MediaKind::camera, true}, {MediaKind::microphone, false}, {MediaKind::screen, true}};
  preferences.zoom = 1.25;
  const auto text = render_preferences(preferences);
  auto read = parse_preferences(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->media, preferences.media);
  EXPECT_EQ(read->zoom, 1.25);
}

TEST(Preferences, MissingMembersAreNotAskedYetAndUnknownOnesAreSkipped) {
  auto read = parse_preferences(R"({"media": {"microphone": true, "speaker": false}, "theme": "dark"})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->media, (std::map<MediaKind, bool>{{MediaKind::microphone, true}}));
  EXPECT_EQ(read->zoom, kDefaultZoom);
}

TEST(Preferences, RejectsWhatItCannotTrust) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not JSON"},
      {"{\"zoom\": 1.2", "not JSON"},
      {"[]", "invalid type: sequence, expected a map"},
      {R"({"media": []})", "invalid type: sequence, expected a map"},
      {R"({"media": {"camera": "yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"media": {"camera": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"zoom": "big"})", "invalid type: string \"big\", expected a number"},
      {R"({"zoom": 0})", "invalid value: integer `0`, expected a zoom from 0.5 to 3"},
      {R"({"zoom": 30.5})", "invalid value: floating point `30.5`, expected a zoom from 0.5 to 3"},
  };
  for (const auto& c : cases) {
    auto read = parse_preferences(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
}

TEST(ZoomLevels, StepThroughTheLevelsAndStopAtTheEnds) {
  EXPECT_EQ(zoom_in(kDefaultZoom), 1.1);
  EXPECT_EQ(zoom_out(kDefaultZoom), 0.9);
  EXPECT_EQ(zoom_in(1.2), 1.25);  // between steps: the next one up
  EXPECT_EQ(zoom_out(1.2), 1.1);
  EXPECT_EQ(zoom_in(1.2499999), 1.5);  // nearly a step is that step
  EXPECT_EQ(zoom_in(kMaxZoom), kMaxZoom);
  EXPECT_EQ(zoom_out(kMinZoom), kMinZoom);
}

}  // namespace
}  // namespace browsing
