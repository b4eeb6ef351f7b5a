#pragma once
// When the app asks for updates by itself, and which of the offers it finds it tells the user
// of. Times are wall-clock times, as the record keeps them across runs (and across suspends,
// which a monotonic clock does not count).
#include "support/semver.h"

#include <chrono>
#include <optional>
#include <string>

namespace updater {

using WallClock = std::chrono::system_clock;

inline constexpr auto kCheckInterval = std::chrono::hours(24);
inline constexpr auto kPutOffFor = std::chrono::days(7);

// What the automatic updates remember between runs (updater/update_record.h keeps it).
struct UpdateRecord {
  struct PutOff {
    std::string version;  // the version the user said "Later" to
    WallClock::time_point at;

    bool operator==(const PutOff&) const = default;
  };
  std::optional<WallClock::time_point> last_check;  // of the last check that got an answer
  std::optional<PutOff> put_off;

  bool operator==(const UpdateRecord&) const = default;
};

// Due when nothing was checked yet or the last check is a day old. A last check that lies
// ahead of `now` means the clock was turned back: waiting for it could take as long as the
// clock was turned, so a check is due then too.
bool check_due(const UpdateRecord& record, WallClock::time_point now);

// An offered version is told of unless the user put off that version, or a newer one, less
// than a week ago. A put-off time ahead of `now` (the clock was turned back) no longer holds.
bool should_announce(const UpdateRecord& record, const support::semver::Version& offered, WallClock::time_point now);

}  // namespace updater
