#pragma once
// The updater writes its log lines under a target of its own.
#include "support/log.h"

namespace updater {

inline spdlog::logger& log() { return support::log::target("vantle_desktop_updater"); }

}  // namespace updater
