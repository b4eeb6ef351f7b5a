/*
 * Keeps the UpdateRecord between runs as a small JSON file. parse takes a record whole or not at
 * all: one bad member fails it, and read_update_record then returns an empty record.
 * write_update_record leaves out the parts that are not set, and parse reads a missing member back
 * as not set. seconds and time_of convert the times in the two directions, and the names of the
 * members must match on both sides.
 */
#include "updater/update_record.h"

#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "support/json_text.h"
#include "support/xdg.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace updater {
namespace {

using nlohmann::json;

// Fractions are cut off, so 12.9 seconds is stored as 12. A record read back may therefore not
// compare equal to the one that was written.
json seconds(WallClock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// A time the clock can hold: whole seconds within some thousands of years of 1970.
std::optional<WallClock::time_point> time_of(const json& value) {
  constexpr std::int64_t kMostSeconds = std::int64_t{1} << 36;
  if (!value.is_number_integer()) return std::nullopt;
  // Large unsigned values are refused before the conversion to a signed type: 2^64 - 1 would turn
  // into -1 there and pass the range check below.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMostSeconds))
    return std::nullopt;
  const auto seconds = value.get<std::int64_t>();
  if (seconds > kMostSeconds || seconds < -kMostSeconds) return std::nullopt;
  return WallClock::time_point(std::chrono::seconds(seconds));
}

support::Result<UpdateRecord> parse(std::string_view text) {
  auto read = support::read_json(text);
  if (!read) return support::error_of(read);
  const auto& value = *read;
  if (!value.is_object()) return support::fail("not a JSON object");
  UpdateRecord record;
  if (const auto last = value.find("last_check"); last != value.end()) {
    // A member that is present but unusable is an error, not the same as a missing one.
    record.last_check = time_of(*last);
    if (!record.last_check) return support::fail("`last_check` is not a time in seconds");
  }
  if (const auto failed = value.find("failed_checks"); failed != value.end()) {
    // end() stands for both a missing member and a parent that is not an object, so the one test
    // below covers both.
    const auto count = failed->is_object() ? failed->find("count") : failed->end();
    const auto at = failed->is_object() ? failed->find("at") : failed->end();
    const auto when = at != failed->end() ? time_of(*at) : std::nullopt;
    // The test against end() must come first, as the later ones read through the iterator. The
    // limit of 100 matches the cap in record_check, so raising that cap alone would make written
    // records unreadable. Zero is refused because no failures is written by leaving the member
    // out.
    if (count == failed->end() || !count->is_number_unsigned() || count->get<std::uint64_t>() == 0 ||
        count->get<std::uint64_t>() > 100 || !when)
      return support::fail("`failed_checks` is not {\"count\": 1 to 100, \"at\": seconds}");
    record.failures = UpdateRecord::Failures{count->get<int>(), *when};
  }
  if (const auto put_off = value.find("put_off"); put_off != value.end()) {
    const auto version = put_off->is_object() ? put_off->find("version") : put_off->end();
    const auto at = put_off->is_object() ? put_off->find("at") : put_off->end();
    const auto when = at != put_off->end() ? time_of(*at) : std::nullopt;
    // The version only has to be text here. should_announce parses it later, and announces the
    // offer if that fails.
    if (version == put_off->end() || !version->is_string() || !when)
      return support::fail("`put_off` is not {\"version\": text, \"at\": seconds}");
    record.put_off = UpdateRecord::PutOff{version->get<std::string>(), *when};
  }
  return record;
}

}  // namespace

support::Result<std::filesystem::path> update_record_path(std::string_view identifier) {
  auto config_home = support::xdg::config_home();
  if (!config_home) return support::error_of(config_home);
  return *config_home / identifier / kUpdateRecordFileName;
}

UpdateRecord read_update_record(const std::filesystem::path& path) {
  return support::parse_bounded_file(path, "update record", parse).value_or(UpdateRecord{});
}

support::Result<> write_update_record(const std::filesystem::path& path, const UpdateRecord& record) {
  json value = json::object();
  if (record.last_check) value["last_check"] = seconds(*record.last_check);
  if (record.failures)
    value["failed_checks"] = {{"count", record.failures->count}, {"at", seconds(record.failures->at)}};
  if (record.put_off) value["put_off"] = {{"version", record.put_off->version}, {"at", seconds(record.put_off->at)}};
  std::error_code error;
  // The error code is not looked at: the result comes from the write alone. A directory that
  // already exists is no error.
  std::filesystem::create_directories(path.parent_path(), error);
  return support::write_file_atomically(path, value.dump() + "\n");
}

}  // namespace updater
