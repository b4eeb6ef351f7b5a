#include "support/bounded_file.h"

#include "support/fd.h"
#include "support/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace support {
Result<std::optional<std::string>> read_bounded_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    return fail_os(errno);
  }
  // The descriptor's own type, not the path's: the path may be a link, or be replaced
  // between a check and the open.
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail_os(errno);
  if (!S_ISREG(status.st_mode)) return fail("not a regular file");
  if (static_cast<std::size_t>(status.st_size) > kBoundedFileLimit) return fail("larger than 1 MiB");

  // The size is checked again while reading: the file may grow after fstat, and some files
  // (those under /proc) report no size at all.
  std::string text;
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_os(errno);
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > kBoundedFileLimit) return fail("larger than 1 MiB");
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void set_aside(std::string_view what, const std::filesystem::path& path, std::string_view reason) {
  auto aside = path;
  aside += kRejectedSuffix;
  // Whatever it is (a link, a FIFO, a directory), the name goes, not what it points to.
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    log::lib().warn("ignoring the {} in {}: {}; it could not be kept as {}: {}", what, path.string(), reason,
                    aside.string(), std::strerror(errno));
    return;
  }
  log::lib().warn("ignoring the {} in {}: {}; kept as {}", what, path.string(), reason, aside.string());
}

}  // namespace support
