#pragma once
// A function run on the UI thread again and again, a fixed interval apart, for as long as the
// timer lives. Made and destroyed on the UI thread; the first run comes one interval after
// it is made.
#include <chrono>
#include <functional>

namespace wick::ui {

class RepeatingTimer {
 public:
  RepeatingTimer(std::chrono::seconds interval, std::function<void()> tick);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

 private:
  unsigned source_ = 0;
};

}  // namespace wick::ui
