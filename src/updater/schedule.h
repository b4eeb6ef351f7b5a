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
  // Checks that failed in a row since the last answer, and when the last of them ended.
  struct Failures {
    int count = 0;
    WallClock::time_point at;

    bool operator==(const Failures&) const = default;
  };
  std::optional<WallClock::time_point> last_check;  // of the last check that got an answer
  std::optional<Failures> failures;
  std::optional<PutOff> put_off;

  bool operator==(const UpdateRecord&) const = default;
};

// How long the app waits after `failures` checks in a row failed: an hour, doubled with every
// further failure up to the daily interval. A failing endpoint is not asked at every start
// or every hour, and a passing outage is not waited out for a whole day.
WallClock::duration retry_after(int failures);

// Due when nothing was checked yet, when the last check is a day old, or, after failed
// checks, when their retry time has come. A time that lies ahead of `now` means the clock was
// turned back: waiting for it could take as long as the clock was turned, so a check is due
// then too.
bool check_due(const UpdateRecord& record, WallClock::time_point now);

// When the next check is due, for the log: nullopt when no check is recorded.
std::optional<WallClock::time_point> next_check(const UpdateRecord& record);

// Records a check that ended at `now`: one that got an answer (an update or none) starts the
// daily wait and forgets earlier failures; a failed one counts towards the retry time.
void record_check(UpdateRecord& record, bool answered, WallClock::time_point now);

// An offered version is told of unless the user put off that version, or a newer one, less
// than a week ago. A put-off time ahead of `now` (the clock was turned back) no longer holds.
bool should_announce(const UpdateRecord& record, const support::semver::Version& offered, WallClock::time_point now);

}  // namespace updater
