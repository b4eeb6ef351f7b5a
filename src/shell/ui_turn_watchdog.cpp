#include "shell/ui_turn_watchdog.h"

#include "support/fd.h"
#include "support/log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

namespace wick {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// Asks the UI thread for its stack. Its default action is to ignore it, so one that arrives
// after a watch has ended does no harm, and nothing else in the process sends it.
constexpr int kStackSignal = SIGURG;
constexpr std::size_t kMostFrames = 48;
// A stack taken in the handler starts with the handler's frame and the signal return's.
constexpr int kHandlerFrames = 2;

// What the signal handler shares with the UI thread it interrupts. Lock-free: the handler may
// interrupt the UI thread while it holds any lock. Turns count from 1; 0 is between turns.
struct StackCapture {
  std::atomic<std::uint64_t> running_turn{0};   // written by the UI thread
  std::atomic<std::uint64_t> wanted_turn{0};    // written by the watcher before it signals
  std::atomic<std::uint64_t> captured_turn{0};  // written by the handler, once frames are in
  std::array<void*, kMostFrames> frames{};
  int frame_count = 0;
};
StackCapture stack_capture;

// Runs on the UI thread, inside whatever the turn was doing. It only unwinds into memory of
// its own: backtrace() ran once before the handler was installed, so the unwinder is loaded
// and nothing here allocates; the frames are named after the turn, outside the handler.
void capture_stack(int /*signal*/) {
  const int saved_errno = errno;
  const auto turn = stack_capture.running_turn.load(std::memory_order_acquire);
  if (turn != 0 && turn == stack_capture.wanted_turn.load(std::memory_order_acquire)) {
    stack_capture.frame_count = backtrace(stack_capture.frames.data(), static_cast<int>(stack_capture.frames.size()));
    stack_capture.captured_turn.store(turn, std::memory_order_release);
  }
  errno = saved_errno;
}

// Installed once and kept: a late signal finds the handler, which takes no stack between turns.
void install_stack_capture() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::array<void*, 1> primed{};
    (void)backtrace(primed.data(), static_cast<int>(primed.size()));
    struct sigaction action {};
    action.sa_handler = capture_stack;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    (void)sigaction(kStackSignal, &action, nullptr);
  });
}

// The calling thread's scheduler statistics: time on a CPU, time waiting on a run queue (ns),
// time slices. The file stays the thread's whoever reads it later.
support::Fd open_own_schedstat() { return support::Fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)); }

// The thread's time so far on a CPU and waiting on a run queue for one; zero where the kernel
// does not say, and turns are then judged by their wall time alone.
struct CpuTimes {
  nanoseconds on_cpu{};
  nanoseconds waiting{};
  CpuTimes operator-(const CpuTimes& before) const { return {on_cpu - before.on_cpu, waiting - before.waiting}; }
};
CpuTimes cpu_times(const support::Fd& schedstat) {
  std::array<char, 96> text{};
  const ssize_t size = schedstat ? ::pread(schedstat.get(), text.data(), text.size(), 0) : -1;
  if (size <= 0) return {};
  const char* end = text.data() + size;
  std::int64_t on_cpu = 0;
  std::int64_t waiting = 0;
  const auto first = std::from_chars(text.data(), end, on_cpu);
  if (first.ec != std::errc() || first.ptr == end) return {};
  (void)std::from_chars(first.ptr + 1, end, waiting);
  return {nanoseconds(on_cpu), nanoseconds(waiting)};
}

long long in_ms(nanoseconds time) { return std::chrono::duration_cast<std::chrono::milliseconds>(time).count(); }

// The captured frames below the handler's, one a line, as the dynamic linker names them: the
// object and the offset in it (the application's own functions are not exported), and the
// function where it is exported.
std::string captured_stack() {
  const int count = stack_capture.frame_count - kHandlerFrames;
  if (count <= 0) return " none could be unwound";
  const std::unique_ptr<char*, decltype(&std::free)> names(
      backtrace_symbols(stack_capture.frames.data() + kHandlerFrames, count), &std::free);
  if (!names) return " none could be named";
  std::string text;
  for (int i = 0; i < count; ++i) text += fmt::format("\n  #{} {}", i, names.get()[i]);
  return text;
}

}  // namespace

struct UiTurnWatchdog::Watch {
  explicit Watch(nanoseconds turn_limit) : limit(turn_limit) {}
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The default context's poll function while the watch lasts: the end of one turn and the
  // start of the next. The UI thread alone runs that context; any other poll passes through.
  static gint poll(GPollFD* fds, guint count, gint timeout);
  static std::atomic<Watch*> current;

  void begin_turn();
  void end_turn();
  // The watcher thread: sees each turn that runs past the limit and asks for its stack.
  void watch_turns();

  const nanoseconds limit;
  const std::thread::id ui_thread = std::this_thread::get_id();
  const pthread_t ui_pthread = pthread_self();
  const GPollFunc previous_poll = g_main_context_get_poll_func(nullptr);
  // The UI thread's statistics, one file for each thread that reads them.
  const support::Fd turn_schedstat = open_own_schedstat();
  const support::Fd watcher_schedstat = open_own_schedstat();

  std::mutex lock;
  std::condition_variable changed;
  // Under `lock`:
  std::uint64_t turns = 0;  // begun so far; the last one is running while `running`
  bool running = false;
  Clock::time_point started;
  CpuTimes before;            // the UI thread's when the turn began
  bool watcher_idle = false;  // waits for a turn to begin, not for a deadline
  bool stopping = false;

  std::thread watcher;  // started once the rest is there, joined on destruction
};

std::atomic<UiTurnWatchdog::Watch*> UiTurnWatchdog::Watch::current{nullptr};

gint UiTurnWatchdog::Watch::poll(GPollFD* fds, guint count, gint timeout) {
  Watch* watch = current.load(std::memory_order_acquire);
  if (std::this_thread::get_id() != watch->ui_thread) return watch->previous_poll(fds, count, timeout);
  watch->end_turn();
  const gint ready = watch->previous_poll(fds, count, timeout);
  // The loop reads errno after a failed poll (an interrupted one is no failure).
  const int poll_errno = errno;
  watch->begin_turn();
  errno = poll_errno;
  return ready;
}

void UiTurnWatchdog::Watch::begin_turn() {
  const auto times = cpu_times(turn_schedstat);
  const auto now = Clock::now();
  std::uint64_t turn = 0;
  bool wake_watcher = false;
  {
    const std::lock_guard guard(lock);
    turn = ++turns;
    running = true;
    started = now;
    before = times;
    wake_watcher = watcher_idle;
  }
  stack_capture.running_turn.store(turn, std::memory_order_release);
  // A watcher that is sleeping until an earlier turn's deadline looks at this turn then,
  // before this one can have passed its own: turns that end in time cost it no wake-up.
  if (wake_watcher) changed.notify_one();
}

void UiTurnWatchdog::Watch::end_turn() {
  const auto now = Clock::now();
  stack_capture.running_turn.store(0, std::memory_order_release);
  std::uint64_t turn = 0;
  Clock::time_point began;
  CpuTimes before_turn;
  {
    const std::lock_guard guard(lock);
    if (!running) return;
    running = false;
    turn = turns;
    began = started;
    before_turn = before;
  }
  const nanoseconds wall = now - began;
  if (wall <= limit) return;
  const CpuTimes spent = cpu_times(turn_schedstat) - before_turn;
  const nanoseconds own = wall - spent.waiting;
  if (own <= limit) return;
  const bool has_stack = stack_capture.captured_turn.load(std::memory_order_acquire) == turn;
  // Time on a CPU apart from the rest of its own: a turn that computes, or one that sleeps on
  // something outside the thread.
  support::log::lib().warn(
      "{}: {} ms of the UI thread's own ({} ms on a CPU), over the limit of {} ms ({} ms in all, "
      "{} ms of them waiting for a CPU); {}",
      kLongUiTurn, in_ms(own), in_ms(spent.on_cpu), in_ms(limit), in_ms(wall), in_ms(spent.waiting),
      has_stack ? "the UI thread's stack once past the limit:" + captured_stack()
                : std::string("the turn ended before its stack was taken"));
}

void UiTurnWatchdog::Watch::watch_turns() {
  (void)pthread_setname_np(pthread_self(), "wick-ui-watch");
  std::unique_lock guard(lock);
  std::uint64_t done = 0;  // the last turn seen to its end or asked for its stack
  while (!stopping) {
    if (!running || turns == done) {
      watcher_idle = true;
      changed.wait(guard);
      watcher_idle = false;
      continue;
    }
    const std::uint64_t turn = turns;
    auto deadline = started + limit;
    for (;;) {
      changed.wait_until(guard, deadline, [&] { return stopping; });
      if (stopping || !running || turns != turn) break;
      guard.unlock();
      const auto times = cpu_times(watcher_schedstat);
      const auto now = Clock::now();
      guard.lock();
      if (!running || turns != turn) break;
      const nanoseconds waited_in_turn = (times - before).waiting;
      if (now - started - waited_in_turn >= limit) {
        stack_capture.wanted_turn.store(turn, std::memory_order_release);
        (void)pthread_kill(ui_pthread, kStackSignal);
        break;
      }
      // The soonest the turn's own time can reach the limit. The kernel adds a wait to the
      // count when the wait ends, so a turn kept off the CPU right now may be asked for its
      // stack early; whether it is logged is decided on the UI thread once it has ended.
      deadline = started + limit + waited_in_turn;
    }
    done = turn;
  }
}

UiTurnWatchdog::Watch::~Watch() {
  {
    const std::lock_guard guard(lock);
    stopping = true;
  }
  changed.notify_one();
  watcher.join();
}

UiTurnWatchdog::UiTurnWatchdog(nanoseconds limit) : watch_(std::make_unique<Watch>(limit)) {
  install_stack_capture();
  watch_->watcher = std::thread([watch = watch_.get()] { watch->watch_turns(); });
  Watch::current.store(watch_.get(), std::memory_order_release);
  g_main_context_set_poll_func(nullptr, &Watch::poll);
  support::log::lib().debug("UI turns over {} ms are logged", in_ms(limit));
}

UiTurnWatchdog::~UiTurnWatchdog() {
  g_main_context_set_poll_func(nullptr, watch_->previous_poll);
  Watch::current.store(nullptr, std::memory_order_release);
  watch_->end_turn();
}

}  // namespace wick
