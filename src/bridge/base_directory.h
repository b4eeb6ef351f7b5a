#pragma once
// The directories a page names by number (the path group's `directory` argument): the
// user's own (music, documents, ...), the XDG base directories and the application's
// directories inside them.
#include "support/error.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace wick::bridge {

// Fails with "unknown path" when the user has no such directory, and for a number that
// names none.
support::Result<std::filesystem::path> base_directory(std::uint32_t directory, std::string_view app_identifier);

}  // namespace wick::bridge
