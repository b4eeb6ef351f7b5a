#pragma once
// Files the updater creates: always new, never through a symbolic link, owned by a file
// descriptor that closes itself.
#include "support/error.h"
#include "support/fd.h"

#include <sys/types.h>
#include <filesystem>
#include <string_view>

namespace updater {

// The operating system's text for an errno value.
support::Error os_error(int code);

// Creates `path`, which must not exist yet (O_EXCL, O_NOFOLLOW), for writing.
support::Result<support::Fd> create_new_file(const std::filesystem::path& path, mode_t mode);

support::Result<void> write_all(int fd, std::string_view bytes);

// Writes `bytes` to the new file `path` and closes it.
support::Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace updater
