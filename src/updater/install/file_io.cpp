/*
 * Creates files and writes them out in full, turning failed system calls into errors that carry
 * the system's text. The returned Fd owns the descriptor.
 */
#include "updater/install/file_io.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

namespace updater {

support::Error os_error(int code) { return support::Error{std::system_category().message(code)}; }

support::Result<support::Fd> create_new_file(const std::filesystem::path& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(os_error(errno));
  return support::Fd(fd);
}

// A write may take fewer bytes than asked: when 4 of 10 are taken, the loop goes on with the
// remaining 6. A call interrupted by a signal is repeated unchanged.
support::Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

support::Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  auto file = create_new_file(path, 0600);
  if (!file) return support::error_of(file);
  if (auto written = write_all(file->get(), bytes); !written) return written;
  return file->close();
}

}  // namespace updater
