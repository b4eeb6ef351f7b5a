/*
 * Pins the window state file's text format and location against the real renderer, parser and path
 * lookup. A record is rendered to text, compared byte for byte and parsed back. Malformed texts go
 * through the same parser, and each must fail with one exact message. The location cases set the
 * environment first and then ask for the path, since the path depends on XDG_CONFIG_HOME and HOME.
 */
#include "window_state/state_file.h"

#include "support/scoped_env.h"
#include "support/xdg.h"

#include <gtest/gtest.h>

namespace {

using window_state::Cache;
using window_state::WindowState;

// Indentation, member order and the missing final newline all count, because the test compares
// this as a whole string.
constexpr const char* kMainRecord = R"({
  "main": {
    "width": 1280,
    "height": 720,
    "x": -5,
    "y": 40,
    "prev_x": 100,
    "prev_y": 200,
    "maximized": true,
    "visible": false,
    "decorated": true,
    "fullscreen": false
  }
})";

// Positional values in the record's own order: size, position, previous position, then maximized,
// visible, decorated, fullscreen. The negative x shows that positions are signed.
const WindowState kMain{1280, 720, -5, 40, 100, 200, true, false, true, false};

TEST(StateFile, WritesTheExactLayoutAndReadsItBack) {
  auto text = window_state::render_state_file(Cache{{"main", kMain}});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kMainRecord);
  auto read = window_state::parse_state_file(*text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, (Cache{{"main", kMain}}));
  // No records still gives a valid JSON object, on one line.
  EXPECT_EQ(window_state::render_state_file({}).value(), "{}");
}

// The ignored "zz" object repeats its key "a", so the duplicate check must not reach inside
// members the parser skips.
TEST(StateFile, ExtraMembersAreIgnoredAndMoreLabelsAreKept) {
  auto read = window_state::parse_state_file(R"({"b": {"z": 1, "width": 1, "height": 2, "x": 3, "y": 4,
      "prev_x": 5, "prev_y": 6, "maximized": false, "visible": true, "decorated": false, "fullscreen": true,
      "zz": {"a": 1, "a": 2}}, "a": {"width": 0, "height": 0, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
      "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})");
  ASSERT_TRUE(read) << read.error().message;
  // Record "a" equals a default WindowState: all numbers zero, but visible and decorated true.
  EXPECT_EQ(*read, (Cache{{"a", WindowState{}}, {"b", WindowState{1, 2, 3, 4, 5, 6, false, true, false, true}}}));
}

TEST(StateFile, OneBadRecordRejectsTheFile) {
  // A good record, then a record with one fault spliced in.
  const std::string good = R"("good": {"width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
      "maximized": false, "visible": true, "decorated": true, "fullscreen": false})";
  // Lacks "fullscreen" on purpose: the first case uses it as it is, the others append that member
  // with the value they need.
  const std::string all = R"("width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false,
      "visible": true, "decorated": true)";
  struct Case {
    std::string text;
    std::string error;
  };
  // To put a fault in "width" or "x", a case first cuts the good member out of `all`; otherwise
  // the parser would report a duplicate instead. The quotes in the search for "x" keep it from
  // matching "prev_x". Out-of-range numbers sit one past the limit: 4294967296 is 2^32 and
  // 2147483648 is 2^31. They are invalid values, while 1.5 is an invalid type. A second "width" of
  // -1 is reported as a duplicate, not as a bad value.
  const Case cases[] = {
      {"{" + good + R"(, "main": {)" + all + "}}", "missing field `fullscreen`"},
      {R"({"main": {"height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0, "maximized": false, "visible": true,
          "decorated": true, "fullscreen": false}})",
       "missing field `width`"},
      {R"({"main": {"x": 1, )" + all + R"(, "fullscreen": false}})", "duplicate field `x`"},
      {"{" + good + R"(, "main": {)" + all + R"(, "fullscreen": false, "width": -1}})", "duplicate field `width`"},
      {R"({"main": {)" + all + R"(, "fullscreen": 0}})", "invalid type for `fullscreen`: expected a boolean"},
      {R"({"main": {"width": -1, )" + all.substr(all.find("\"height\"")) + R"(, "fullscreen": false}})",
       "invalid value `-1` for `width`: expected an unsigned 32-bit integer"},
      {R"({"main": {"width": 4294967296, )" + all.substr(all.find("\"height\"")) + R"(, "fullscreen": false}})",
       "invalid value `4294967296` for `width`: expected an unsigned 32-bit integer"},
      {R"({"main": {"width": 1.5, )" + all.substr(all.find("\"height\"")) + R"(, "fullscreen": false}})",
       "invalid type for `width`: expected an unsigned 32-bit integer"},
      {R"({"main": {"x": 2147483648, )" + all.substr(0, all.find("\"x\"")) + all.substr(all.find("\"y\"")) +
           R"(, "fullscreen": false}})",
       "invalid value `2147483648` for `x`: expected a signed 32-bit integer"},
      {R"({"main": {"x": "1", )" + all.substr(0, all.find("\"x\"")) + all.substr(all.find("\"y\"")) +
           R"(, "fullscreen": false}})",
       "invalid type for `x`: expected a signed 32-bit integer"},
      {R"({"main": [1, 2]})", "invalid type for `main`: expected a window state"},
      {R"([])", "invalid type: expected a map of window states"},
      {R"({"main": {)", "invalid JSON"},
      {"", "invalid JSON"},
      {std::string(129, '[') + std::string(129, ']'), "nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    auto read = window_state::parse_state_file(c.text);
    // Ends the test at the first text that parses, since there is no error to read below.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.error) << c.text;
  }
}

TEST(StateFile, LocationFollowsTheConfigurationDirectoryRules) {
  struct Case {
    std::optional<std::string> xdg_config_home, home;
    std::string expected;
  };
  // A relative or empty XDG_CONFIG_HOME counts as unset, so the path falls back to .config under
  // HOME.
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg/io.vantle.test/.window-state.json"},
      {"relative/xdg", "/home/u", "/home/u/.config/io.vantle.test/.window-state.json"},
      {std::nullopt, "/home/u", "/home/u/.config/io.vantle.test/.window-state.json"},
      {"", "/home/u", "/home/u/.config/io.vantle.test/.window-state.json"},
  };
  for (const auto& c : cases) {
    testing_env::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", c.xdg_config_home).set("HOME", c.home);
    auto path = window_state::state_file_path("io.vantle.test");
    ASSERT_TRUE(path) << c.expected;
    EXPECT_EQ(path->string(), c.expected);
  }
  // Without a usable HOME (empty or relative) the password database names the home directory,
  // as it does for every other file the app keeps.
  for (const char* home : {"", "relative"}) {
    testing_env::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", std::nullopt).set("HOME", home);
    auto path = window_state::state_file_path("io.vantle.test");
    // The home directory depends on the account running the test, so the expected path is computed
    // rather than written out.
    auto config_home = support::xdg::config_home();
    ASSERT_TRUE(path && config_home) << home;
    EXPECT_TRUE(path->is_absolute()) << path->string();
    EXPECT_EQ(*path, *config_home / "io.vantle.test" / ".window-state.json");
    // The comparison above would still pass if both lookups agreed on a wrong directory; the fixed
    // ending rules that out.
    EXPECT_TRUE(path->string().ends_with("/.config/io.vantle.test/.window-state.json")) << path->string();
  }
}

}  // namespace
