// Arbitrary bytes read as an AppImage's file system never crash the reader or read outside
// them: it returns the file or fails cleanly.
#include <cstdint>
#include <string_view>

#include "updater/install/squashfs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)updater::read_top_level_file({reinterpret_cast<const char*>(data), size}, ".desktop", 64 << 10);
  return 0;
}
