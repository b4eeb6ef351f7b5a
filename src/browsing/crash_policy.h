#pragma once
// Whether a view whose web process ended loads its page again. A renderer that the system's
// out-of-memory killer or a driver fault takes down now and then comes back at once; one that
// keeps dying is not restarted in a loop, however far apart its ends: ends count as a run
// while each comes within kQuiet of the one before, and the fourth end of a run gives up, so
// the view shows the crash page instead. A page that ran kQuiet without ending starts a new
// run.
#include <chrono>
#include <cstddef>
#include <optional>

namespace browsing {

class CrashHistory {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kReloadsInARow = 3;
  static constexpr std::chrono::minutes kQuiet{10};

  enum class Answer { reload, give_up };

  // Records an end of the web process at `now` and answers what the view does about it.
  Answer record(Clock::time_point now);
  // How many ends the current run has had.
  std::size_t ends_in_a_row() const { return ends_in_a_row_; }

 private:
  std::optional<Clock::time_point> last_end_;
  std::size_t ends_in_a_row_ = 0;
};

}  // namespace browsing
