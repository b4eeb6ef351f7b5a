#pragma once
// How often the pages of one origin may notify: at most kBurst notifications in any
// kWindow. What a page sends faster (in a loop, say) is coalesced by the glue
// (page_notifications.h): the latest waits for the origin's next turn and then takes the
// place of its previous notification. Pure.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

namespace browsing {

class NotificationRate {
 public:
  static constexpr std::size_t kBurst = 3;
  static constexpr std::int64_t kWindow = 5'000'000;  // microseconds

  // Takes a turn for `origin` at `now` (monotonic microseconds) when it has one.
  bool take_turn(const std::string& origin, std::int64_t now);
  // When `origin` has its next turn: `now` when it has one already.
  std::int64_t next_turn(const std::string& origin, std::int64_t now) const;

 private:
  std::map<std::string, std::deque<std::int64_t>, std::less<>> turns_;  // the latest kBurst per origin
};

}  // namespace browsing
