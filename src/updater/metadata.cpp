/*
 * Builds the JSON object that describes a pending update to a page, with null in place of a
 * missing date or body.
 */
#include "updater/metadata.h"

namespace updater {

support::Result<nlohmann::ordered_json> update_metadata(const PendingUpdate& update) {
  // Null without a date; a date that cannot be formatted fails the call instead.
  nlohmann::ordered_json date = nullptr;
  if (update.date) {
    auto text = support::rfc3339::format(*update.date);
    if (!text) return support::fail("Failed to format date");
    date = std::move(*text);
  }
  return nlohmann::ordered_json{
      {"currentVersion", update.current_version},
      {"version", update.version},
      {"date", std::move(date)},
      {"body", update.body ? nlohmann::ordered_json(*update.body) : nlohmann::ordered_json(nullptr)},
      {"rawJson", update.raw_manifest},
  };
}

}  // namespace updater
