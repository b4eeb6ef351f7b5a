#pragma once
// The application's release version (the VANTLE_VERSION build setting, strict SemVer). It
// is compiled into one small generated file of its own, so a build for another version
// recompiles that file alone and relinks.
#include <string_view>

namespace context {

std::string_view app_version();

}  // namespace context
