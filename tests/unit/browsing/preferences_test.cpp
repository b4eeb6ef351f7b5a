/*
 * Checks the text form of the preferences and the steps of the zoom. Parsing has two grades of
 * failure: a bad value inside a JSON map is dropped with a message and the rest is kept, while
 * text that is no map, or is nested too deeply, gives an error and no preferences. The zoom steps
 * are plain functions from one zoom to the next.
 */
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
  EXPECT_EQ(read->preferences.media, preferences.media);
  EXPECT_EQ(read->preferences.zoom, 1.25);
  EXPECT_TRUE(read->dropped.empty());
}

// A kind without a stored answer has no entry in the map, which differs from a stored false: the
// first is still to be asked, the second is a no. Unknown members leave no message in `dropped`,
// so that list holds only values that were known but unusable.
TEST(Preferences, MissingMembersAreNotAskedYetAndUnknownOnesAreSkipped) {
  auto read = parse_preferences(R"({"media": {"microphone": true, "speaker": false}, "theme": "dark"})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->preferences.media, (std::map<MediaKind, bool>{{MediaKind::microphone, true}}));
  EXPECT_EQ(read->preferences.zoom, kDefaultZoom);
  EXPECT_TRUE(read->dropped.empty());
}

TEST(Preferences, ABadValueIsDroppedAndTheRestKept) {
  using Media = std::map<MediaKind, bool>;
  const struct {
    const char* text;
    Media media;
    double zoom;
    // One message for each dropped value, led by the path of the member. The comparison is exact,
    // so both the wording and the order (camera, microphone, zoom) are fixed here.
    std::vector<std::string> dropped;
  } cases[] = {
      {R"({"media": {"camera": true, "microphone": false}, "zoom": 30.5})",
       Media{{MediaKind::camera, true}, {MediaKind::microphone, false}},
       kDefaultZoom,
       {"`zoom`: invalid value: floating point `30.5`, expected a zoom from 0.5 to 3"}},
      {R"({"media": {"camera": true}, "zoom": 0})",
       Media{{MediaKind::camera, true}},
       kDefaultZoom,
       {"`zoom`: invalid value: integer `0`, expected a zoom from 0.5 to 3"}},
      {R"({"media": {"camera": true, "microphone": "yes"}, "zoom": 1.5})",
       Media{{MediaKind::camera, true}},
       1.5,
       {"`media.microphone`: invalid type: string \"yes\", expected a boolean"}},
      {R"({"media": {"camera": 1, "microphone": "allow always", "screen": false}, "zoom": "big"})",
       Media{{MediaKind::screen, false}},
       kDefaultZoom,
       {"`media.camera`: invalid type: integer `1`, expected a boolean",
        "`media.microphone`: invalid type: string \"allow always\", expected a boolean",
        "`zoom`: invalid type: string \"big\", expected a number"}},
      {R"({"media": [true], "zoom": 1.25})", Media{}, 1.25, {"`media`: invalid type: sequence, expected a map"}},
  };
  for (const auto& c : cases) {
    auto read = parse_preferences(c.text);
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(read->preferences.media, c.media) << c.text;
    EXPECT_EQ(read->preferences.zoom, c.zoom) << c.text;
    EXPECT_EQ(read->dropped, c.dropped) << c.text;
  }
}

// `[]` as the whole text is an error, whereas a sequence under `media` costs only that member. The
// last case is well-formed JSON with balanced brackets: its 200 levels alone exceed the limit of
// 128, and that fails the whole text instead of dropping `media`.
TEST(Preferences, KeepsNothingFromTextThatIsNoJsonMap) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "not JSON"},
      {"{\"zoom\": 1.2", "not JSON"},
      {"[]", "invalid type: sequence, expected a map"},
      {"7", "invalid type: integer `7`, expected a map"},
      {R"({"media": )" + std::string(200, '[') + std::string(200, ']') + "}", "nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    auto read = parse_preferences(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
}

// The current zoom need not be a level itself. A value within a small tolerance of a level counts
// as that level: from 1.2499999 the next step is 1.5, where a strict comparison would give 1.25, a
// change nobody could see. At either end the same value comes back.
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
