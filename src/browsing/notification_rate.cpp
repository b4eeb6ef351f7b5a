/*
 * Keeps a sliding window per origin, where only granted turns count and a refused try leaves no
 * record.
 */
#include "browsing/notification_rate.h"

#include <algorithm>

namespace browsing {

bool NotificationRate::take_turn(const std::string& origin, std::int64_t now) {
  if (next_turn(origin, now) > now) return false;
  auto& turns = turns_[origin];
  turns.push_back(now);
  if (turns.size() > kBurst) turns.pop_front();
  return true;
}

std::int64_t NotificationRate::next_turn(const std::string& origin, std::int64_t now) const {
  auto it = turns_.find(origin);
  if (it == turns_.end() || it->second.size() < kBurst) return now;
  // After turns at 0, 1 and 2 s the next comes at 5 s.
  return std::max(now, it->second.front() + kWindow);
}

}  // namespace browsing
