#pragma once
// Replacing a file so that a crash at any moment leaves either the old or the new contents,
// never a truncated or partly written file.
#include "support/error.h"

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string_view>

namespace support {

// Writes `contents` to a fresh temporary file beside `path`, flushes it to disk, renames it
// over `path` and flushes the directory entry. The file is created with permissions 0666
// before the process's file-creation mask, or `mode` for a file only its owner may read. On
// failure `path` is untouched and the temporary file is removed; the error carries the
// operating system's text.
Result<> write_file_atomically(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0666);

// The same inside the directory open at `dir`, under `path`'s file name: whatever is put in
// the directory's place meanwhile (a link to elsewhere) is not written through. `path` names
// the file in messages.
Result<> write_file_atomically_in(int dir, const std::filesystem::path& path, std::string_view contents,
                                  mode_t mode = 0666);
// The same with the contents in parts, written one after the other: a header and a large body
// need not be copied into one buffer first.
Result<> write_file_atomically_in(int dir, const std::filesystem::path& path, std::span<const std::string_view> parts,
                                  mode_t mode = 0666);

}  // namespace support
