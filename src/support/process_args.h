#pragma once
// The process's command-line arguments, program path first, exactly as received.
#include <string>
#include <vector>

namespace support {

std::vector<std::string> process_args();

}  // namespace support
