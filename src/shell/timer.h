#pragma once
// Work of the app's own that comes after a delay, once or again and again, on the UI thread,
// and only while a window of the app can be seen (shell/visibility.h): while none can, the
// timer does not wake the process. A run that fell due meanwhile comes as soon as a window
// is seen again, once however many intervals went by, and the next one an interval after it;
// a run not yet due when the windows went comes when it was due. Made and destroyed on the
// UI thread; `tick` may destroy the timer.
#include "shell/visibility.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace wick::ui {

class Timer {
 public:
  enum class Repeat { once, again };

  // The first run is due `interval` after the timer is made.
  Timer(Visibility& visibility, std::chrono::milliseconds interval, Repeat repeat, std::function<void()> tick);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

 private:
  void arm();     // waits for the due time
  void disarm();  // stops waiting; the due time stays
  void fire();

  Visibility& visibility_;
  const std::chrono::milliseconds interval_;
  const Repeat repeat_;
  std::function<void()> tick_;
  gint64 due_;  // on the monotonic clock, in microseconds
  guint source_ = 0;
  bool done_ = false;  // a one-off run has come
  std::uint32_t listener_ = 0;
};

}  // namespace wick::ui
