/*
 * Flattens the scheme lists of one protocol object, or of an array of them, into a single list.
 * Checks run from the outside in, and the first mismatch turns the whole section into one shared
 * error.
 */
#include "deep_link/config.h"

#include <algorithm>

namespace deep_link {
namespace {

constexpr const char* kShapeError =
    "invalid deep-link configuration: expected {\"desktop\": {\"schemes\": [...]}} or an array of such protocols";

// Appends while it validates, so a false return can leave earlier entries in `schemes`; the caller
// then drops the list.
bool append_schemes(const nlohmann::json& protocol, std::vector<std::string>& schemes) {
  if (!protocol.is_object()) return false;
  const auto it = protocol.find("schemes");
  if (it == protocol.end() || !it->is_array()) return false;
  for (const auto& scheme : *it) {
    if (!scheme.is_string()) return false;
    schemes.push_back(scheme.get<std::string>());
  }
  return true;
}

}  // namespace

support::Result<std::optional<std::vector<std::string>>> configured_schemes(
    const std::optional<nlohmann::json>& section) {
  if (!section) return std::nullopt;
  if (!section->is_object() || !section->contains("desktop")) return support::fail(kShapeError);
  const auto& desktop = section->at("desktop");

  std::vector<std::string> schemes;
  // An empty array passes and yields an empty list, which is not the same as nullopt.
  const bool ok = desktop.is_array()
                      ? std::ranges::all_of(desktop, [&](const auto& p) { return append_schemes(p, schemes); })
                      : append_schemes(desktop, schemes);
  if (!ok) return support::fail(kShapeError);
  return schemes;
}

}  // namespace deep_link
