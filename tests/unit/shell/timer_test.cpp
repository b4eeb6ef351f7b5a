// The app's own timers wait while no window can be seen and catch up once one is seen again.
#include "shell/timer.h"

#include "shell/ui_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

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

  // Runs the loop until `done` holds, failing after a generous time rather than hanging.
  static void run_until(const std::function<bool()>& done) {
    bool gave_up = false;
    const guint guard = g_timeout_add_seconds(
        10,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &gave_up);
    while (!done() && !gave_up) g_main_context_iteration(nullptr, TRUE);
    if (!gave_up) g_source_remove(guard);
    ASSERT_FALSE(gave_up) << "what the test waited for never came";
  }

  // Runs the loop for `span`: whatever falls due meanwhile runs.
  static void run_for(std::chrono::milliseconds span) {
    bool over = false;
    g_timeout_add(
        static_cast<guint>(span.count()),
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &over);
    run_until([&over] { return over; });
  }

  // Runs what is due now, without waiting for anything.
  static void run_pending() {
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }

  Visibility visibility;
  int runs = 0;
};

TEST_F(Timers, ARepeatingTimerWaitsWhileNoWindowIsSeenThenCatchesUpOnce) {
  Timer timer(visibility, 50ms, Timer::Repeat::again, [this] { ++runs; });
  run_until([this] { return runs == 1; });
  // Any window seen will do.
  visibility.set("popup", true);
  visibility.set("main", false);
  run_until([this] { return runs == 2; });
  visibility.set("popup", false);
  run_for(200ms);
  EXPECT_EQ(runs, 2);
  // The runs missed meanwhile are one, at once, and the timer goes on.
  visibility.set("main", true);
  run_pending();
  EXPECT_EQ(runs, 3);
  run_until([this] { return runs == 4; });
}

TEST_F(Timers, ARunNotDueWhileNoWindowWasSeenComesWhenItWasDueAndMayEndItsTimer) {
  std::unique_ptr<Timer> timer;
  timer = std::make_unique<Timer>(visibility, 100ms, Timer::Repeat::once, [&] {
    ++runs;
    timer.reset();  // as a retry does that replaces its timer
  });
  visibility.set("main", false);
  run_for(60ms);
  EXPECT_EQ(runs, 0);
  visibility.set("main", true);
  run_until([&timer] { return timer == nullptr; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace wick
