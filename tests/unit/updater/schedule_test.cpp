// When the app checks for updates by itself and which offers it tells of, against a clock the
// tests set; and the record of both on disk.
#include "updater/schedule.h"
#include "updater/policy.h"
#include "updater/update_record.h"

#include "fixtures/loopback.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using updater::UpdateRecord;
using updater::WallClock;

// A fixed count of seconds since the clock's epoch stands for the present. Every instant below is
// an offset from it, so a case one minute from a limit gives the same result whenever the test
// runs.
const WallClock::time_point kNow = WallClock::time_point(1767323045s);

// With no failures and nothing put off, only the day since the last check counts. This is also the
// exact state a record must return to after an answered check.
UpdateRecord checked_at(WallClock::time_point at) {
  return {.last_check = at, .failures = std::nullopt, .put_off = std::nullopt};
}

// The version is kept as plain text, so a case can store one that does not parse.
UpdateRecord put_off(std::string version, WallClock::time_point at) {
  return {.last_check = kNow, .failures = std::nullopt, .put_off = UpdateRecord::PutOff{std::move(version), at}};
}

// The limit is inclusive: at exactly 24 hours a check is due, at 23:59 it is not. A last check in
// the future counts as due, or a clock turned back would hold checks off until it caught up.
TEST(UpdateSchedule, ACheckIsDueADayAfterTheLastOne) {
  struct Case {
    const char* name;
    UpdateRecord record;
    bool due;
  };
  const Case cases[] = {
      {"never checked", {}, true},
      {"an hour ago", checked_at(kNow - 1h), false},
      {"a minute short of a day", checked_at(kNow - 24h + 1min), false},
      {"a day ago", checked_at(kNow - 24h), true},
      {"three days ago", checked_at(kNow - 72h), true},
      {"ahead of the clock, which was turned back", checked_at(kNow + 1h), true},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::check_due(c.record, kNow), c.due) << c.name;
}

// The last check lies three days back, so the daily rule alone would call a check due. A case that
// expects false can only get it from the wait after failures.
UpdateRecord failed(int count, WallClock::time_point at) {
  return {.last_check = kNow - 72h, .failures = UpdateRecord::Failures{count, at}, .put_off = std::nullopt};
}

// The wait doubles from one hour and is capped at a day: five failures give 1h * 2^4 = 16h, and
// six would give 32h but are cut to 24h. A count of 100 must reach the cap without computing 2^99,
// which overflows a 64-bit integer.
TEST(UpdateSchedule, AfterFailedChecksTheNextWaitsLongerEachTimeUpToADay) {
  EXPECT_EQ(updater::retry_after(1), 1h);
  EXPECT_EQ(updater::retry_after(2), 2h);
  EXPECT_EQ(updater::retry_after(5), 16h);
  EXPECT_EQ(updater::retry_after(6), 24h);
  EXPECT_EQ(updater::retry_after(100), 24h);

  struct Case {
    const char* name;
    UpdateRecord record;
    bool due;
  };
  // Three failures wait 4 hours from the last of them, so three hours ago is too soon and four is
  // enough.
  const Case cases[] = {
      {"one failure a minute ago: not at the next start", failed(1, kNow - 1min), false},
      {"one failure an hour ago", failed(1, kNow - 1h), true},
      {"three failures, the last three hours ago", failed(3, kNow - 3h), false},
      {"three failures, the last four hours ago", failed(3, kNow - 4h), true},
      {"many failures, the last a minute short of a day ago", failed(40, kNow - 24h + 1min), false},
      {"a failure ahead of the clock, which was turned back", failed(40, kNow + 1h), true},
  };
  for (const auto& c : cases) EXPECT_EQ(updater::check_due(c.record, kNow), c.due) << c.name;

  // Failures count up and set the next check; an answer forgets them and starts the day.
  UpdateRecord record = checked_at(kNow - 25h);
  // The first failure, at kNow, sets the count to 1 and allows a retry at +1h. The second, at +1h,
  // makes it 2 and waits 2h from its own time, which gives +3h.
  updater::record_check(record, false, kNow);
  updater::record_check(record, false, kNow + 1h);
  EXPECT_EQ(record.failures, (UpdateRecord::Failures{2, kNow + 1h}));
  EXPECT_EQ(updater::next_check(record), kNow + 3h);
  updater::record_check(record, true, kNow + 3h);
  EXPECT_EQ(record, checked_at(kNow + 3h));
  EXPECT_EQ(updater::next_check(record), kNow + 27h);
}

TEST(UpdateSchedule, LaterSilencesThatVersionForAWeekOrUntilANewerOne) {
  struct Case {
    const char* name;
    UpdateRecord record;
    const char* offered;
    bool announced;
  };
  // A put-off lasts under 7 * 24h, and at exactly a week the offer is told again. Versions compare
  // by number, so 9.9.10 is above 9.9.9 although it sorts lower as text. Build metadata counts
  // too, which semver precedence alone would ignore.
  const Case cases[] = {
      {"nothing put off", checked_at(kNow), "9.9.9", true},
      {"put off a day ago", put_off("9.9.9", kNow - 24h), "9.9.9", false},
      {"put off a minute short of a week", put_off("9.9.9", kNow - 7 * 24h + 1min), "9.9.9", false},
      {"put off a week ago", put_off("9.9.9", kNow - 7 * 24h), "9.9.9", true},
      {"a newer version", put_off("9.9.9", kNow - 24h), "9.9.10", true},
      {"newer by its build alone", put_off("9.9.9", kNow - 24h), "9.9.9+1", true},
      {"an older one", put_off("9.9.9", kNow - 24h), "9.9.9-rc.1", false},
      {"put off ahead of the clock", put_off("9.9.9", kNow + 1h), "9.9.9", true},
      {"the put-off version does not read", put_off("junk", kNow - 24h), "9.9.9", true},
  };
  // The offered text is parsed and dereferenced unchecked, so each `offered` must be a valid
  // version; only the put-off one may be junk.
  for (const auto& c : cases)
    EXPECT_EQ(updater::should_announce(c.record, *support::semver::parse(c.offered), kNow), c.announced) << c.name;
}

TEST(UpdateRecordFile, WrittenAndReadAgainAndMadeWhereThereWasNone) {
  loopback::TempDir dir;
  const auto path = dir.path() / "config" / "io.vantle.test" / "updates.json";
  EXPECT_EQ(updater::read_update_record(path), UpdateRecord{});
  // Each record overwrites the one before, and the empty one comes last, so a field left over from
  // an earlier write would show.
  for (const auto& record : {put_off("9.9.9", kNow - 1h), checked_at(kNow), failed(3, kNow), UpdateRecord{}}) {
    ASSERT_TRUE(updater::write_update_record(path, record));
    EXPECT_EQ(updater::read_update_record(path), record);
  }
}

TEST(UpdateRecordFile, ARecordThatDoesNotReadIsEmpty) {
  loopback::TempDir dir;
  const auto path = dir.path() / "updates.json";
  // One bad field empties the whole record. 1e300 and 2^64 - 1 are numbers but exceed a signed
  // 64-bit count, and a failure count must be at least 1 and come with its time.
  for (const char* text : {"", "[]", R"({"last_check": "today"})", R"({"last_check": 1e300})",
                           R"({"last_check": 18446744073709551615})", R"({"put_off": {"version": "9.9.9"}})",
                           R"({"put_off": "9.9.9"})", R"({"failed_checks": {"count": 0, "at": 1}})",
                           R"({"failed_checks": {"count": 1}})", R"({"failed_checks": {"count": -1, "at": 1}})"}) {
    std::ofstream(path) << text;
    EXPECT_EQ(updater::read_update_record(path), UpdateRecord{}) << text;
  }
  // A FIFO in its place would hold a plain read up for good: the start must not wait on it.
  std::filesystem::remove(path);
  // mkfifo fails on a path that exists, hence the removal first. Opening a FIFO for reading
  // normally blocks until a writer opens it, and here none ever does.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(updater::read_update_record(path), UpdateRecord{});
}

// The system-wide switch: only `false` turns the automatic checks off; a file that does not read
// is ignored, as a missing one is.
TEST(UpdatePolicyFile, OnlyAnExplicitFalseTurnsTheChecksOff) {
  loopback::TempDir dir;
  const auto path = dir.path() / "policy.json";
  EXPECT_TRUE(updater::read_update_policy(path).automatic_update_checks);  // no file
  // Values are not coerced: the string "false" and the number 0 leave checks on. The last text
  // lacks its closing brace, so its `false` does not count either.
  const std::pair<const char*, bool> cases[] = {
      {R"({"automatic_update_checks": false})", false},
      {R"({"automatic_update_checks": false, "a_later_policy": 1})", false},
      {R"({"automatic_update_checks": true})", true},
      {R"({})", true},
      {R"({"automatic_update_checks": "false"})", true},
      {R"({"automatic_update_checks": 0})", true},
      {R"([false])", true},
      {R"({"automatic_update_checks": false)", true},
  };
  for (const auto& [text, checks] : cases) {
    std::ofstream(path) << text;
    EXPECT_EQ(updater::read_update_policy(path).automatic_update_checks, checks) << text;
  }
}

}  // namespace
