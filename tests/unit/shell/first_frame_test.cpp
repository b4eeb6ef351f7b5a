// Work that waits for a window's first frame, with real GTK windows on the virtual display.
#include "shell/first_frame.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using wick::after_first_frame;

class FirstFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // Runs the loop until `done` holds or a generous time-out passes.
  template <class Done>
  static bool spin_until(Done done) {
    const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  int draws = 0;
  int runs = 0;
  int draws_before_run = -1;

  void count_draws() {
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, int* counter) {
                       ++*counter;
                       return FALSE;
                     }),
                     &draws);
  }
  std::function<void()> work() {
    return [this] {
      ++runs;
      draws_before_run = draws;
    };
  }
};

TEST_F(FirstFrame, RunsOnceAfterTheShownWindowWasDrawn) {
  count_draws();
  after_first_frame(window, 20s, work());
  gtk_widget_show(window);
  ASSERT_TRUE(spin_until([&] { return runs == 1; }));
  EXPECT_GE(draws_before_run, 1);
  // Later frames do not run it again.
  gtk_widget_queue_draw(window);
  ASSERT_TRUE(spin_until([&] { return draws > draws_before_run; }));
  EXPECT_EQ(runs, 1);
  gtk_widget_destroy(window);
}

TEST_F(FirstFrame, RunsOnceAfterTheLimitWhenNoFrameComes) {
  after_first_frame(window, 50ms, work());
  ASSERT_TRUE(spin_until([&] { return runs == 1; }));
  // A frame drawn later does not run it again.
  count_draws();
  gtk_widget_show(window);
  ASSERT_TRUE(spin_until([&] { return draws > 0; }));
  EXPECT_EQ(runs, 1);
  gtk_widget_destroy(window);
}

TEST_F(FirstFrame, AWindowClosedBeforeItWasDrawnStillLetsTheWorkRun) {
  after_first_frame(window, 50ms, work());
  gtk_widget_destroy(window);
  ASSERT_TRUE(spin_until([&] { return runs == 1; }));
}

}  // namespace
