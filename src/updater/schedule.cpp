#include "updater/schedule.h"

#include <algorithm>

namespace updater {
namespace {

// Whether `then` lies in the window of `length` that ends at `now`.
bool within(WallClock::time_point then, WallClock::duration length, WallClock::time_point now) {
  return then <= now && now - then < length;
}

}  // namespace

WallClock::duration retry_after(int failures) {
  constexpr auto kFirstRetry = std::chrono::hours(1);
  const int doublings = std::clamp(failures - 1, 0, 5);  // 2^5 hours is past the daily interval
  return std::min<WallClock::duration>(kFirstRetry * (1 << doublings), kCheckInterval);
}

bool check_due(const UpdateRecord& record, WallClock::time_point now) {
  if (record.failures) return !within(record.failures->at, retry_after(record.failures->count), now);
  return !record.last_check || !within(*record.last_check, kCheckInterval, now);
}

std::optional<WallClock::time_point> next_check(const UpdateRecord& record) {
  if (record.failures) return record.failures->at + retry_after(record.failures->count);
  if (record.last_check) return *record.last_check + kCheckInterval;
  return std::nullopt;
}

void record_check(UpdateRecord& record, bool answered, WallClock::time_point now) {
  if (answered) {
    record.last_check = now;
    record.failures.reset();
    return;
  }
  // The count only matters up to where the wait reaches a day; it stays small in the file.
  const int count = record.failures ? std::min(record.failures->count + 1, 100) : 1;
  record.failures = UpdateRecord::Failures{count, now};
}

bool should_announce(const UpdateRecord& record, const support::semver::Version& offered, WallClock::time_point now) {
  if (!record.put_off || !within(record.put_off->at, kPutOffFor, now)) return true;
  const auto put_off = support::semver::parse(record.put_off->version);
  return !put_off || offered > *put_off;
}

}  // namespace updater
