#pragma once
// The automatic updates' record on disk, in the app's configuration directory:
//   {"last_check": 1767323045, "failed_checks": {"count": 2, "at": 1767326645},
//    "put_off": {"version": "9.9.9", "at": 1767323045}}
// with times in whole seconds since 1970-01-01 UTC. Deleting the file forgets all of it: the
// next start checks, and a put-off version is told of again.
#include "support/error.h"
#include "updater/schedule.h"

#include <filesystem>
#include <string_view>

namespace updater {

inline constexpr std::string_view kUpdateRecordFileName = "updates.json";

// <user configuration directory>/<identifier>/updates.json.
support::Result<std::filesystem::path> update_record_path(std::string_view identifier);

// A missing file is an empty record. One that cannot be read within the limits of the app's
// own files (support/bounded_file.h) or does not parse is logged and taken as empty: the
// record only spares work, and the next write replaces it.
UpdateRecord read_update_record(const std::filesystem::path& path);

// Replaces the file whole (a crash leaves the old or the new record), making its directory
// when needed.
support::Result<> write_update_record(const std::filesystem::path& path, const UpdateRecord& record);

}  // namespace updater
