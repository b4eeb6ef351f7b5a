#include "support/atomic_file.h"

#include "support/fd.h"
#include "support/random.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace support {
namespace {

std::unexpected<Error> file_error(std::string_view what, const std::filesystem::path& path) {
  return fail(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

// A name no other writer uses, so two writers never share (and truncate) one temporary file.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  return path.parent_path() / fmt::format(".{}.{:08x}.tmp", path.filename().string(), random::u32());
}

Result<> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const auto written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<> sync_directory(const std::filesystem::path& dir) {
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) return file_error("cannot sync directory", dir);
  return {};
}

}  // namespace

Result<> write_file_atomically(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  std::filesystem::path temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 8 && raw < 0; ++attempt) {
    temporary = temporary_beside(path);
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return file_error("cannot create", temporary);
  Fd fd(raw);

  auto written = write_all(fd.get(), contents);
  if (written && ::fsync(fd.get()) != 0) written = fail(std::strerror(errno));
  // Closed here, so a failing close (a deferred write error) is seen.
  if (written) written = fd.close();
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) written = fail(std::strerror(errno));
  if (!written) {
    ::unlink(temporary.c_str());
    return fail(fmt::format("cannot write {}: {}", path.string(), written.error().message));
  }
  return sync_directory(path.parent_path());
}

}  // namespace support
