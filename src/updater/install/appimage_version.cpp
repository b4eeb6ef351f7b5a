/*
 * Finds the version an AppImage states by skipping its ELF runtime, reading a desktop entry from
 * the file system behind it and parsing that as INI text. The version lookup does not test for the
 * AppImage mark itself, so is_appimage has to be asked first.
 */
#include "updater/install/appimage_version.h"

#include "support/ini.h"
#include "support/little_endian.h"
#include "updater/install/package_version.h"
#include "updater/install/squashfs.h"

#include <cstdint>
#include <optional>

namespace updater {
namespace {

using support::read_le;

// A desktop entry is a few KiB.
constexpr std::size_t kMostDesktopEntry = 64 << 10;

// The file system starts where the runtime's ELF file ends: after its section header table.
std::optional<std::uint64_t> runtime_end(std::string_view image) {
  // ELF64 header fields: section table offset, entry size and entry count. An offset of 1000 with
  // 30 entries of 64 bytes gives 1000 + 1920 = 2920.
  const auto table = read_le<std::uint64_t>(image, 0x28);
  const auto entry_size = read_le<std::uint16_t>(image, 0x3A), entries = read_le<std::uint16_t>(image, 0x3C);
  if (!table || !entry_size || !entries) return std::nullopt;
  const std::uint64_t table_size = std::uint64_t{*entry_size} * *entries;
  // Subtracting instead of adding keeps a huge offset from wrapping around and passing the check.
  if (*table > image.size() || image.size() - *table < table_size) return std::nullopt;
  return *table + table_size;
}

}  // namespace

bool is_appimage(std::string_view bytes) {
  // The literal is split because \x7F followed directly by E would read as one longer hex escape.
  return bytes.starts_with(std::string_view("\x7F"
                                            "ELF\x02",
                                            5)) &&
         bytes.substr(8, 3) == std::string_view("AI\x02", 3);
}

support::Result<std::string> appimage_version(std::string_view image) {
  const auto end = runtime_end(image);
  if (!end) return support::fail("the AppImage's runtime is damaged");
  const auto entry = read_top_level_file(image.substr(*end), ".desktop", kMostDesktopEntry);
  if (!entry) return support::error_of(entry);
  const auto document = support::ini::parse(*entry);
  const auto* section = document ? document->section("Desktop Entry") : nullptr;
  const auto version = section != nullptr ? section->get("X-AppImage-Version") : std::nullopt;
  if (!version || version->empty()) return support::fail(std::string(kNoVersion));
  return *version;
}

}  // namespace updater
