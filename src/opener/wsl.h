#pragma once
// Windows Subsystem for Linux: there, "wslview" hands links to the host's own opener.
#include <filesystem>

namespace opener {

// Whether the system whose file tree starts at `root` is Windows Subsystem for Linux and this
// process is not inside a docker container there. A file that cannot be read says nothing.
bool is_wsl(const std::filesystem::path& root);

// The answer for this system: the first caller works it out, later callers wait for it and
// share it for the rest of the run.
bool running_in_wsl();

}  // namespace opener
