#pragma once
// The updater's own log target. Like every target it has no sink unless one is added.
#include "support/log.h"

namespace updater {

inline constexpr std::string_view kLogTarget = "vantle_desktop_lib::updater";

inline spdlog::logger& log() { return support::log::target(kLogTarget); }

}  // namespace updater
