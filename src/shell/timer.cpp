#include "shell/timer.h"

#include "shell/ui_thread.h"

#include <algorithm>
#include <utility>

namespace wick::ui {
namespace {

gint64 microseconds(std::chrono::milliseconds span) { return static_cast<gint64>(span.count()) * 1000; }

}  // namespace

Timer::Timer(Visibility& visibility, std::chrono::milliseconds interval, Repeat repeat, std::function<void()> tick)
    : visibility_(visibility),
      interval_(interval),
      repeat_(repeat),
      tick_(std::move(tick)),
      due_(g_get_monotonic_time() + microseconds(interval)) {
  assert_ui_thread();
  listener_ = visibility_.listen([this](bool any_seen) {
    if (any_seen)
      arm();
    else
      disarm();
  });
  if (visibility_.any_seen()) arm();
}

Timer::~Timer() {
  disarm();
  visibility_.unlisten(listener_);
}

void Timer::arm() {
  if (source_ != 0 || done_) return;
  // A run that fell due while no window was seen comes at the loop's next turn, not from
  // within the window's signal that made it due.
  const gint64 left = std::max<gint64>(0, due_ - g_get_monotonic_time());
  source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>((left + 999) / 1000),
      [](gpointer data) -> gboolean {
        static_cast<Timer*>(data)->fire();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Timer::disarm() {
  if (source_ != 0) g_source_remove(std::exchange(source_, 0));
}

void Timer::fire() {
  source_ = 0;  // its source ends with this run
  if (repeat_ == Repeat::again) {
    due_ = g_get_monotonic_time() + microseconds(interval_);
    arm();
  } else {
    done_ = true;
  }
  // Last, and from a copy: the run may destroy the timer.
  auto tick = tick_;
  tick();
}

}  // namespace wick::ui
