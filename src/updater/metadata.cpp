#include "updater/metadata.h"

namespace updater {

support::Result<nlohmann::json> update_metadata(const PendingUpdate& update) {
  nlohmann::json date = nullptr;
  if (update.date) {
    auto text = support::rfc3339::format(*update.date);
    if (!text) return support::fail("Failed to format date");
    date = std::move(*text);
  }
  return nlohmann::json{
      {"currentVersion", update.current_version},
      {"version", update.version},
      {"date", std::move(date)},
      {"body", update.body ? nlohmann::json(*update.body) : nlohmann::json(nullptr)},
      {"rawJson", update.raw_manifest},
  };
}

}  // namespace updater
