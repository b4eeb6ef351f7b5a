// UI-only code that finds itself on another thread.
#include "shell/ui_thread.h"

#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

void ui_only() { wick::ui::assert_ui_thread(); }

#if defined(NDEBUG) && !defined(WICK_ABORT_ON_WRONG_THREAD)
TEST(AssertUiThread, ReleaseBuildsLogOneErrorPerPlace) {
  wick::ui::mark_ui_thread();
  fakes::LogCapture log;
  ui_only();
  std::thread([] {
    ui_only();
    ui_only();
    wick::ui::assert_ui_thread();
  }).join();
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The function names the place; a source path would be one on the build machine.
  EXPECT_EQ(lines[0], "error void {anonymous}::ui_only() runs only on the UI thread");
}
#else
TEST(AssertUiThreadDeathTest, DebugBuildsEndTheProcessWithAReport) {
  wick::ui::mark_ui_thread();
  ui_only();
  EXPECT_DEATH(std::thread(ui_only).join(), R"(ui_only\(\) runs only on the UI thread)");
}
#endif

}  // namespace
