/*
 * Runs the window state plugin inside a real App, with a fake window that logs the calls made on
 * it. Events sent through the app's event hub update the plugin's store, the exit work or a
 * command writes the store to the state file, and a later start() reads that file and applies it
 * to a new window. The tests compare the file's text with the log of window calls. Everything but
 * one deliberate emit runs on the test's own thread, which is marked as the UI thread first.
 */
#include "window_state/plugin.h"
#include "window_state/state_file.h"

#include "fakes/fake_window.h"
#include "fakes/run_command.h"
#include "shell/ui_thread.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An app with the plugin set up in a temporary configuration home, and a fake main window.
class WindowStatePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wick::ui::mark_ui_thread();  // the commands hand their work to the UI thread: this one
    // The process id and the test's name keep tests that run at the same time apart; a directory
    // left under the same name is removed before use.
    root_ = fs::temp_directory_path() / ("window_state_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    env_.set("XDG_CONFIG_HOME", root_.string());
  }
  void TearDown() override { fs::remove_all(root_); }

  // The directory is named after the identifier that start() gives the app, so the two must change
  // together.
  fs::path file() const { return root_ / "io.vantle.test" / ".window-state.json"; }

  // Can be called again to play the next run: the new app replaces the old one, while the state
  // file stays on disk.
  void start() {
    context::GeneratedContext context;
    context.config.identifier = "io.vantle.test";
    context.config.windows.push_back({.label = "main"});
    app_ = std::make_unique<wick::App>(std::move(context), std::vector<std::string>{"prog"});
    auto owned = std::make_unique<window_state::WindowStatePlugin>();
    // The app takes ownership below, so this plain pointer is good only while app_ holds the same
    // app.
    plugin_ = owned.get();
    app_->add_plugin(std::move(owned));
    ASSERT_TRUE(app_->set_up_plugins());
    window_ = std::make_shared<fakes::FakeWindow>();
    app_->add_window(window_);
    // The test makes this call itself; the plugin then restores a saved record or, without a
    // usable one, records the window as it is.
    plugin_->on_window_ready(*app_, window_);
  }

  fakes::CommandAnswer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return fakes::run_command(*plugin_, command, std::nullopt, std::move(args));
  }

  fs::path root_;
  testing_env::ScopedEnv env_;
  std::unique_ptr<wick::App> app_;
  window_state::WindowStatePlugin* plugin_ = nullptr;
  std::shared_ptr<fakes::FakeWindow> window_;
};

TEST_F(WindowStatePluginTest, TracksTheWindowsEventsAndSavesOnExit) {
  start();
  auto& events = app_->events();
  using Kind = wick::WindowEvent::Kind;
  events.emit_window_event({.kind = Kind::moved, .label = "main", .position = {300, 200}});
  events.emit_window_event({.kind = Kind::resized, .label = "main", .size = {1024, 768}});
  window_->maximized = true;  // the user maximizes it, and closes it
  // This move comes while the window is maximized. The position before it, 300,200, must survive
  // as prev_x and prev_y, because 0,0 is only where the maximized window sits.
  events.emit_window_event({.kind = Kind::moved, .label = "main", .position = {0, 0}});
  events.emit_window_event({.kind = Kind::close_requested, .label = "main"});
  // The window is gone before the exit work runs, so what is saved has to have been gathered while
  // it was still there.
  app_->remove_window("main");
  app_->run_exit_work();
  EXPECT_EQ(read(file()), R"({
  "main": {
    "width": 1024,
    "height": 768,
    "x": 0,
    "y": 0,
    "prev_x": 300,
    "prev_y": 200,
    "maximized": true,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})");
  // Nothing but the state file is left in its directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);

  // The next run restores it.
  start();
  // The position restored is prev_x and prev_y, 300,200, and not the saved 0,0, because the record
  // says maximized. Position and size are set before maximizing.
  EXPECT_EQ(window_->calls(),
            (std::vector<std::string>{"set_decorations true", "available_monitors", "set_outer_position 300,200",
                                      "set_inner_size 1024x768", "maximize", "set_fullscreen false", "show", "focus"}));
}

TEST_F(WindowStatePluginTest, APagesEmitOfAWindowEventNameMovesNothing) {
  start();
  // The store follows the shell's typed window events only: a page may emit "wick://move" to
  // the window (from the worker that runs its command), and nothing it says is recorded.
  std::thread([this] {
    app_->events().emit_to({wick::EventTarget::Kind::Window, "main"}, wick::window_events::kMove,
                           {{"x", 300}, {"y", 200}});
  }).join();
  // Runs whatever the emit may have queued for the main loop, so that a late change to the store
  // would be seen by the check below.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_NE(plugin_->store().snapshot().at("main").x, 300);
}

TEST_F(WindowStatePluginTest, ABadFileIsSetAsideAndANewOneWrittenOnExit) {
  fs::create_directories(file().parent_path());
  // The width of -1 makes the record unusable; its other fields are well formed.
  const std::string bad = R"({"main": {"width": -1, "height": 1, "x": 9, "y": 9, "prev_x": 0, "prev_y": 0,
      "maximized": false, "visible": true, "decorated": true, "fullscreen": false}})";
  std::ofstream(file()) << bad;
  start();
  auto aside = file();
  // += appends to the name, giving .window-state.json.rejected in the same directory.
  aside += ".rejected";
  EXPECT_EQ(read(aside), bad);
  // No usable record: the live window was recorded instead of restored.
  EXPECT_EQ(window_->calls().front(), "inner_size");
  app_->run_exit_work();
  auto saved = window_state::parse_state_file(read(file()));
  ASSERT_TRUE(saved) << read(file());
  // The width of 800 comes from the live window, since the rejected file holds no such number.
  EXPECT_EQ(saved->at("main").width, 800u);
}

TEST_F(WindowStatePluginTest, CommandsCheckFlagsBeforeTheWindowAndAnswerWithTheirTexts) {
  start();
  struct Case {
    std::string command;
    nlohmann::json args;
    std::pair<bool, nlohmann::json> answer;
  };
  // Flags of 64 are refused before the label is looked up: "nowhere" gets the flags text with them
  // and the window text without them. Null flags are accepted. Each answer is a success mark with
  // the value or the error text.
  const Case cases[] = {
      {"filename", {}, {true, ".window-state.json"}},
      {"save_window_state", {{"flags", 64}}, {false, "Invalid state flags bits: 64"}},
      {"restore_state", {{"label", "nowhere"}, {"flags", 64}}, {false, "Invalid state flags bits: 64"}},
      {"restore_state", {{"label", "nowhere"}}, {false, "Couldn't find window with label: nowhere"}},
      {"restore_state", {{"label", "main"}, {"flags", nullptr}}, {true, nullptr}},
      {"save_window_state", {{"flags", window_state::kSize}}, {true, nullptr}},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << " " << c.args;
  // No exit work has run in this test, so the file was written by the save command itself.
  EXPECT_TRUE(fs::exists(file()));
}

}  // namespace
