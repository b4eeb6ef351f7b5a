#pragma once
// Reads one small file from the top directory of a SquashFS 4.0 image held in memory: enough
// to read what an AppImage says about itself before it is installed. Metadata and data
// blocks compressed with gzip, xz or zstd are read. Every offset and size in the image is
// checked against the image and against `most` bytes, so a damaged or hostile image fails
// instead of reading out of bounds or growing without limit.
#include "support/error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace updater {

// The contents of the first regular file in the image's top directory whose name ends with
// `suffix`, if it has at most `most` bytes.
support::Result<std::string> read_top_level_file(std::string_view image, std::string_view suffix, std::size_t most);

}  // namespace updater
