#include "browsing/crash_policy.h"

namespace browsing {

CrashHistory::Answer CrashHistory::record(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  recent_.push_back(now);
  return recent_.size() > kReloadsPerWindow ? Answer::give_up : Answer::reload;
}

}  // namespace browsing
