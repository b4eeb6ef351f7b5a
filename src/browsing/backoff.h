#pragma once
// How long to wait before each retry of a page that could not be reached: 1 s, then twice as
// long each time, up to a minute, so an outage costs the server little and a short one costs
// the user little.
#include <algorithm>
#include <chrono>

namespace browsing {

class Backoff {
 public:
  static constexpr std::chrono::seconds kFirst{1};
  static constexpr std::chrono::seconds kLongest{60};

  std::chrono::seconds next() {
    const auto delay = next_;
    next_ = std::min(next_ * 2, kLongest);
    return delay;
  }
  void reset() { next_ = kFirst; }

 private:
  std::chrono::seconds next_ = kFirst;
};

}  // namespace browsing
