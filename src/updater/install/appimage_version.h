#pragma once
// What an AppImage says about its own version: the "X-AppImage-Version" of the desktop entry
// at the top of the file system the AppImage carries after its ELF runtime.
#include "support/error.h"

#include <string>
#include <string_view>

namespace updater {

// Whether `bytes` start as an AppImage (type 2): a 64-bit ELF program with the AppImage mark
// in its identification bytes.
bool is_appimage(std::string_view bytes);

support::Result<std::string> appimage_version(std::string_view image);

}  // namespace updater
