// The app's own timers wait while no window can be seen and catch up once one is seen again.
#include "shell/timer.h"

#include "shell/ui_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace wick {
namespace {

using namespace std::chrono_literals;
using ui::Timer;

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::mark_ui_thread();
    visibility.set("main", true);
  }

  // Lets `span` go by, then runs whatever fell due.
  static void pass(std::chrono::milliseconds span) {
    std::this_thread::sleep_for(span);
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }

  Visibility visibility;
  int runs = 0;
};

TEST_F(Timers, ARepeatingTimerWaitsWhileNoWindowIsSeenThenCatchesUpOnce) {
  Timer timer(visibility, 50ms, Timer::Repeat::again, [this] { ++runs; });
  pass(60ms);
  EXPECT_EQ(runs, 1);
  // Any window seen will do.
  visibility.set("popup", true);
  visibility.set("main", false);
  pass(60ms);
  EXPECT_EQ(runs, 2);
  visibility.set("popup", false);
  pass(200ms);
  EXPECT_EQ(runs, 2);
  // The runs missed meanwhile are one, at once, and the timer goes on.
  visibility.set("main", true);
  pass(0ms);
  EXPECT_EQ(runs, 3);
  pass(60ms);
  EXPECT_EQ(runs, 4);
}

TEST_F(Timers, ARunNotDueWhileNoWindowWasSeenComesWhenItWasDueAndMayEndItsTimer) {
  std::unique_ptr<Timer> timer;
  timer = std::make_unique<Timer>(visibility, 100ms, Timer::Repeat::once, [&] {
    ++runs;
    timer.reset();  // as a retry does that replaces its timer
  });
  visibility.set("main", false);
  pass(60ms);
  visibility.set("main", true);
  pass(50ms);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(timer, nullptr);
}

}  // namespace
}  // namespace wick
