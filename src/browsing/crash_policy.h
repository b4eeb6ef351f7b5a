#pragma once
// Whether a view whose web process ended loads its page again. A renderer that the system's
// out-of-memory killer or a driver fault takes down now and then comes back at once; one that
// keeps dying is not restarted in a loop: the fourth end within a minute gives up, and the
// view shows the crash page instead.
#include <chrono>
#include <cstddef>
#include <deque>

namespace browsing {

class CrashHistory {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kReloadsPerWindow = 3;
  static constexpr std::chrono::seconds kWindow{60};

  enum class Answer { reload, give_up };

  // Records an end of the web process at `now` and answers what the view does about it.
  Answer record(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;  // the ends within the last window, oldest first
};

}  // namespace browsing
