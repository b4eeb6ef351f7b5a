#include "window_state/store.h"
#include "window_state/geometry.h"

#include "fakes/fake_window.h"
#include "shell/ui_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// The store's window work runs on the UI thread; in these tests that is the test's own.
class UiThreadHere : public ::testing::Environment {
  void SetUp() override { wick::ui::mark_ui_thread(); }
};
[[maybe_unused]] const auto* const kUiThreadHere = ::testing::AddGlobalTestEnvironment(new UiThreadHere);

using fakes::FakeWindow;
using window_state::kAllFlags;
using window_state::Store;
using window_state::WindowState;
using Calls = std::vector<std::string>;

const WindowState kSaved{1000, 700, 50, 60, 5, 6, false, true, false, true};

// A store whose cache holds `state` under "main", without any file.
void seed(Store& store, const WindowState& state) {
  store.ensure_record("main");
  FakeWindow source;
  source.size = {state.width, state.height};
  store.on_resized(source, {state.width, state.height}, kAllFlags);
  // A normal window's move sets both positions, a maximized one's only x/y.
  store.on_moved(source, {state.prev_x, state.prev_y}, kAllFlags);
  source.maximized = true;
  store.on_moved(source, {state.x, state.y}, kAllFlags);
  source.maximized = state.maximized;
  source.visible = state.visible;
  source.decorated = state.decorated;
  source.fullscreen = state.fullscreen;
  source.minimized = true;  // keeps the geometry just tracked
  store.on_close_requested(source, kAllFlags);
  ASSERT_EQ(store.snapshot().at("main"), state);
}

TEST(Restore, AppliesTheRecordInOrderAndShowsAVisibleWindow) {
  Store store;
  seed(store, kSaved);
  FakeWindow window;
  ASSERT_TRUE(store.restore(window, kAllFlags));
  EXPECT_EQ(window.calls(), (Calls{"set_decorations false", "available_monitors", "set_outer_position 50,60",
                                   "set_inner_size 1000x700", "set_fullscreen true", "show", "focus"}));
}

TEST(Restore, AMaximizedWindowGoesToItsPreviousPositionOncePerMonitorThenMaximizes) {
  Store store;
  auto saved = kSaved;
  saved.maximized = true;
  saved.fullscreen = false;
  saved.visible = false;
  seed(store, saved);
  FakeWindow window;
  // The rectangle straddles both monitors.
  window.monitors = {{{0, 0}, {1000, 1000}, 1}, {{1000, 0}, {1000, 1000}, 1}};
  ASSERT_TRUE(store.restore(window, kAllFlags));
  // Not shown: a record of a hidden window neither shows nor hides it.
  EXPECT_EQ(window.calls(),
            (Calls{"set_decorations false", "available_monitors", "set_outer_position 5,6", "set_outer_position 5,6",
                   "set_inner_size 1000x700", "maximize", "set_fullscreen false"}));
}

// Actions cannot fail; a query that does (the window went away) stops the restore there.
TEST(Restore, StopsAtTheFirstFailingQuery) {
  const std::pair<std::string, Calls> cases[] = {
      {"available_monitors", {"set_decorations false", "available_monitors"}},
  };
  for (const auto& [failing, calls] : cases) {
    Store store;
    seed(store, kSaved);
    FakeWindow window;
    window.failing = {failing};
    auto restored = store.restore(window, kAllFlags);
    ASSERT_FALSE(restored) << failing;
    EXPECT_EQ(restored.error().message, failing + " failed");
    EXPECT_EQ(window.calls(), calls) << failing;
  }
}

TEST(Restore, OnlyTheAskedFlagsAreApplied) {
  Store store;
  seed(store, kSaved);
  FakeWindow window;
  ASSERT_TRUE(store.restore(window, window_state::kSize | window_state::kVisible));
  EXPECT_EQ(window.calls(), (Calls{"set_inner_size 1000x700", "show", "focus"}));
}

TEST(Restore, WithoutAUsableRecordRecordsTheLiveWindow) {
  for (const bool default_record : {false, true}) {
    Store store;
    if (default_record) store.ensure_record("main");
    FakeWindow window;
    window.position = {-3, 4};
    window.visible = false;
    ASSERT_TRUE(store.restore(window, kAllFlags));
    EXPECT_EQ(store.snapshot().at("main"), (WindowState{800, 600, -3, 4, 0, 0, false, false, true, false}));
    EXPECT_EQ(window.calls(), (Calls{"inner_size", "outer_position", "is_maximized", "is_visible", "is_decorated",
                                     "is_fullscreen", "show", "focus"}));
  }
  // A failing query stores nothing.
  Store store;
  FakeWindow window;
  window.failing = {"is_visible"};
  EXPECT_FALSE(store.restore(window, kAllFlags));
  EXPECT_TRUE(store.snapshot().empty());
}

TEST(Restore, PositionIsLeftToTheDesktopWhenNoMonitorHasACorner) {
  Store store;
  auto saved = kSaved;
  saved.x = 2500;  // saved on a wider screen than the one left
  seed(store, saved);
  FakeWindow window;
  ASSERT_TRUE(store.restore(window, kAllFlags));
  EXPECT_EQ(window.calls()[2], "set_inner_size 1000x700");
}

TEST(Intersection, AtLeastOneCornerMustLieOnTheMonitor) {
  const wick::Monitor monitor{{100, 100}, {200, 100}, 1};  // x 100..299, y 100..199
  struct Case {
    wick::PhysicalPosition position;
    wick::PhysicalSize size;
    bool intersects;
  };
  const Case cases[] = {
      {{100, 100}, {10, 10}, true},           // top-left corner on the monitor's left and top edges
      {{50, 50}, {50, 50}, true},             // bottom-right corner exactly on the top-left pixel
      {{50, 50}, {49, 49}, false},            // one pixel short
      {{300, 150}, {10, 10}, false},          // right edge excluded
      {{150, 200}, {10, 10}, false},          // bottom edge excluded
      {{290, 50}, {100, 100}, true},          // only the bottom-left corner is on it
      {{0, 0}, {1000, 1000}, false},          // covers the monitor, no corner on it
      {{150, 0}, {10, 1000}, false},          // crosses it, no corner on it
      {{2147483600, 150}, {100, 10}, false},  // corners wrap, and the wrapped ones are far off
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_state::intersects(monitor, c.position, c.size), c.intersects)
        << c.position.x << "," << c.position.y << " " << c.size.width << "x" << c.size.height;
}

TEST(Capture, MaximizedOrMinimizedWindowsKeepTheirLastNormalGeometry) {
  struct Case {
    bool maximized, minimized;
    wick::PhysicalSize live;
    WindowState expected;
  };
  const Case cases[] = {
      {false, false, {900, 500}, {900, 500, 10, 20, 5, 6, false, true, true, false}},
      {true, false, {1920, 1080}, {1000, 700, 50, 60, 5, 6, true, true, true, false}},
      {false, true, {900, 500}, {1000, 700, 50, 60, 5, 6, false, true, true, false}},
      {false, false, {0, 0}, {1000, 700, 10, 20, 5, 6, false, true, true, false}},  // 0 x 0 keeps the old size
  };
  for (const auto& c : cases) {
    FakeWindow window;
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.size = c.live;
    auto state = kSaved;
    ASSERT_TRUE(window_state::capture(window, state, kAllFlags));
    EXPECT_EQ(state, c.expected) << c.maximized << c.minimized;
  }
  // The first failing query ends the capture, keeping what was read before it.
  FakeWindow window;
  window.failing = {"is_decorated"};
  auto state = kSaved;
  EXPECT_FALSE(window_state::capture(window, state, kAllFlags));
  EXPECT_FALSE(state.fullscreen);
  EXPECT_EQ(std::tuple(state.width, state.x), std::tuple(1000u, 50));
}

TEST(Tracking, MovesKeepTheLastNormalPositionAndResizesSkipMinimizedAndMaximized) {
  Store store;
  store.ensure_record("main");
  FakeWindow window;
  store.on_moved(window, {100, 100}, kAllFlags);
  store.on_resized(window, {640, 480}, kAllFlags);
  // A maximize, reported by the window manager as two moves.
  window.maximized = true;
  store.on_moved(window, {-1, -1}, kAllFlags);
  store.on_moved(window, {0, 0}, kAllFlags);
  store.on_resized(window, {1920, 1080}, kAllFlags);
  window.maximized = false;
  window.minimized = true;
  store.on_resized(window, {1, 1}, kAllFlags);
  store.on_moved(window, {-32000, -32000}, kAllFlags);
  auto state = store.snapshot().at("main");
  EXPECT_EQ(std::tuple(state.x, state.y, state.prev_x, state.prev_y), std::tuple(0, 0, 100, 100));
  EXPECT_EQ(std::pair(state.width, state.height), std::pair(640u, 480u));
  // Windows without a record are not tracked.
  FakeWindow other("other");
  store.on_moved(other, {1, 1}, kAllFlags);
  EXPECT_FALSE(store.snapshot().contains("other"));
}

TEST(Tracking, ARestoresOwnReportsArriveAfterItAndLeaveTheRestoredGeometry) {
  Store store;
  seed(store, kSaved);
  FakeWindow window;
  // A real window reports the moves and resizes a restore asked for later, from the event
  // loop, one step at a time: here each step's report is queued while the restore runs and
  // delivered once it is over, the intermediate geometry first.
  std::vector<std::pair<wick::PhysicalPosition, wick::PhysicalSize>> reports;
  window.on_action = [&reports](FakeWindow& w) { reports.emplace_back(w.position, w.size); };
  ASSERT_TRUE(store.restore(window, kAllFlags));
  ASSERT_FALSE(reports.empty());
  for (const auto& [position, size] : reports) {
    store.on_moved(window, position, kAllFlags);
    store.on_resized(window, size, kAllFlags);
  }
  const auto state = store.snapshot().at("main");
  EXPECT_EQ(std::tuple(state.x, state.y, state.width, state.height),
            std::tuple(kSaved.x, kSaved.y, kSaved.width, kSaved.height));
  EXPECT_EQ(std::tuple(state.maximized, state.visible, state.decorated, state.fullscreen),
            std::tuple(kSaved.maximized, kSaved.visible, kSaved.decorated, kSaved.fullscreen));
}

// Where the compositor places windows and keeps where to itself (Wayland), the size and the
// states still go both ways, while the position is neither set, nor read, nor tracked: the
// record keeps the one it had, which a session that can set it will use.
TEST(WhereThePositionIsUnknown, SizeAndStatesAreKeptAndThePositionIsLeftAlone) {
  Store store;
  auto saved = kSaved;
  saved.maximized = true;
  seed(store, saved);
  FakeWindow window;
  window.position_known = false;
  ASSERT_TRUE(store.restore(window, kAllFlags));
  EXPECT_EQ(window.calls(), (Calls{"set_decorations false", "set_inner_size 1000x700", "maximize",
                                   "set_fullscreen true", "show", "focus"}));

  window.maximized = false;
  store.on_moved(window, {0, 0}, kAllFlags);
  window.size = {1200, 800};
  store.on_resized(window, window.size, kAllFlags);
  store.on_close_requested(window, kAllFlags);
  EXPECT_EQ(store.snapshot().at("main"), (WindowState{1200, 800, 50, 60, 5, 6, false, true, false, true}));

  // A window with no record yet is recorded with no position.
  Store fresh;
  FakeWindow first;
  first.position_known = false;
  ASSERT_TRUE(fresh.restore(first, kAllFlags));
  EXPECT_EQ(fresh.snapshot().at("main"), (WindowState{800, 600, 0, 0, 0, 0, false, true, true, false}));
}

}  // namespace

namespace {

TEST(Save, AnOlderCaptureWrittenAfterANewerOneLeavesTheNewerOnDisk) {
  const auto file = std::filesystem::temp_directory_path() / ("window_state_order_" + std::to_string(::getpid())) /
                    ".window-state.json";
  Store store;
  store.load(file);
  const wick::App app(context::GeneratedContext{}, {"prog"});
  seed(store, kSaved);
  auto older = store.capture_all(app, kAllFlags);
  auto moved = kSaved;
  moved.x = 400;
  seed(store, moved);
  auto newer = store.capture_all(app, kAllFlags);
  ASSERT_TRUE(older && newer);
  // Written on workers, the later capture may reach the disk first.
  ASSERT_TRUE(store.write(*newer));
  ASSERT_TRUE(store.write(*older));
  Store reread;
  reread.load(file);
  EXPECT_EQ(reread.snapshot().at("main").x, 400);
  std::filesystem::remove_all(file.parent_path());
}

}  // namespace
