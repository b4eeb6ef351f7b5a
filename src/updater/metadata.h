#pragma once
// What the page learns of a pending update: the update metadata object of the "check"
// command, less its "rid", which exists only once the update is in the resource table.
#include <nlohmann/json.hpp>

#include "support/error.h"
#include "updater/check.h"

namespace updater {

// {"currentVersion", "version", "date", "body", "rawJson"}. "date" is the publication date
// in RFC 3339 form again (null without one); one that cannot be rendered fails with
// "Failed to format date". Members stay in that order.
support::Result<nlohmann::ordered_json> update_metadata(const PendingUpdate& update);

}  // namespace updater
