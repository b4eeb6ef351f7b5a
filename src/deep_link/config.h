#pragma once
// The deep-link section of the configuration record: {"desktop": protocol or [protocol, ...]},
// each protocol listing its URL schemes under "schemes".
#include "support/error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace deep_link {

// The configured schemes, all protocols' lists concatenated in order; nullopt when there is
// no section (the feature is then off). A section of the wrong shape is an error.
support::Result<std::optional<std::vector<std::string>>> configured_schemes(
    const std::optional<nlohmann::json>& section);

}  // namespace deep_link
