// The UI loop's watchdog: a turn that keeps the thread past the limit is logged once, with the
// stack it had while it ran; a turn that is only kept waiting for a CPU is not.
#include "shell/ui_turn_watchdog.h"

#include "fakes/log_capture.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs `work` in a turn of the default main context, and the loop on until it is idle: the
// poll after the turn ends it.
void run_in_one_turn(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      &work, nullptr);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::vector<std::string> long_turns(const fakes::LogCapture& log) {
  std::vector<std::string> found;
  for (const auto& line : log.lines())
    if (line.find(wick::kLongUiTurn) != std::string::npos) found.push_back(line);
  return found;
}

// Out of line, so that it is on the stack the watchdog takes.
[[gnu::noinline]] void sleep_past_the_limit() { std::this_thread::sleep_for(wick::kUiTurnLimit * 2); }

TEST(UiTurnWatchdog, ATurnThatSleepsPastTheLimitIsLoggedOnceWithTheStackThatSlept) {
  fakes::LogCapture log;
  {
    const wick::UiTurnWatchdog watchdog;
    run_in_one_turn(sleep_past_the_limit);
    run_in_one_turn([] {});
  }
  const auto found = long_turns(log);
  ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(log.lines());
  // Named where the libraries export them: the sleep was still running when it was taken.
  for (const auto* frame : {"the UI thread's stack once past the limit:", "nanosleep", "g_main_context_dispatch"})
    EXPECT_NE(found[0].find(frame), std::string::npos) << frame << " missing from " << found[0];
}

// The calling thread on one CPU with busy threads beside it, which keep it waiting for the
// CPU most of the time, until it goes away.
class SharedCpu {
 public:
  explicit SharedCpu(int busy_threads) {
    (void)sched_getaffinity(0, sizeof(allowed_), &allowed_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed_)) {
        CPU_SET(cpu, &one);
        break;
      }
    (void)sched_setaffinity(0, sizeof(one), &one);
    // Threads inherit the affinity of the thread that starts them.
    for (int i = 0; i < busy_threads; ++i)
      busy_.emplace_back([this] {
        while (!stop_) {
        }
      });
  }
  ~SharedCpu() {
    stop_ = true;
    busy_.clear();
    (void)sched_setaffinity(0, sizeof(allowed_), &allowed_);
  }
  SharedCpu(const SharedCpu&) = delete;
  SharedCpu& operator=(const SharedCpu&) = delete;

 private:
  cpu_set_t allowed_{};
  std::atomic<bool> stop_ = false;
  std::vector<std::jthread> busy_;
};

// Spins until the calling thread has run for `time` on a CPU.
void compute_for(std::chrono::nanoseconds time) {
  const auto cpu_time = [] {
    timespec now{};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  };
  const auto until = cpu_time() + time;
  while (cpu_time() < until) {
  }
}

TEST(UiTurnWatchdog, ATurnKeptWaitingForACpuIsNotLogged) {
  const SharedCpu shared(3);
  fakes::LogCapture log;
  std::chrono::steady_clock::duration wall{};
  {
    const wick::UiTurnWatchdog watchdog;
    run_in_one_turn([&wall] {
      const auto start = std::chrono::steady_clock::now();
      compute_for(wick::kUiTurnLimit / 2);
      wall = std::chrono::steady_clock::now() - start;
    });
  }
  ASSERT_GT(wall, wick::kUiTurnLimit) << "the turn was not kept waiting, so it shows nothing";
  EXPECT_EQ(long_turns(log), std::vector<std::string>{});
}

}  // namespace
