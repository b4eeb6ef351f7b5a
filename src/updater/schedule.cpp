#include "updater/schedule.h"

namespace updater {
namespace {

// Whether `then` lies in the window of `length` that ends at `now`.
bool within(WallClock::time_point then, WallClock::duration length, WallClock::time_point now) {
  return then <= now && now - then < length;
}

}  // namespace

bool check_due(const UpdateRecord& record, WallClock::time_point now) {
  return !record.last_check || !within(*record.last_check, kCheckInterval, now);
}

bool should_announce(const UpdateRecord& record, const support::semver::Version& offered, WallClock::time_point now) {
  if (!record.put_off || !within(record.put_off->at, kPutOffFor, now)) return true;
  const auto put_off = support::semver::parse(record.put_off->version);
  return !put_off || offered > *put_off;
}

}  // namespace updater
