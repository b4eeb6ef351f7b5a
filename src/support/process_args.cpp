#include "support/process_args.h"

#include <fstream>
#include <iterator>

namespace support {

// The kernel keeps the argument vector as NUL-separated bytes; reading it here spares every
// caller from threading argc/argv through start-up.
std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> args;
  for (std::size_t start = 0; start < raw.size();) {
    const auto end = raw.find('\0', start);
    args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace support
