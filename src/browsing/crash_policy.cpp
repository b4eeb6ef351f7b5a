/*
 * Counts closely spaced ends and turns the count into an answer.
 */
#include "browsing/crash_policy.h"

namespace browsing {

CrashHistory::Answer CrashHistory::record(Clock::time_point now) {
  // A gap of exactly `kQuiet` already starts a new run.
  if (last_end_ && now - *last_end_ >= kQuiet) ends_in_a_row_ = 0;
  last_end_ = now;
  ++ends_in_a_row_;
  return ends_in_a_row_ > kReloadsInARow ? Answer::give_up : Answer::reload;
}

}  // namespace browsing
