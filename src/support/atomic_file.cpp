/*
 * Replaces a file by filling a temporary sibling, syncing it and renaming it over the target. The
 * overload without a descriptor opens the parent directory, the single-text one wraps its text as
 * a one-element span, and both end in the overload that takes parts. That one does its name
 * operations relative to the one directory descriptor, so the temporary file and the target share
 * a directory.
 */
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

// Reads errno itself, so call it before another system call can overwrite the value.
std::unexpected<Error> file_error(std::string_view what, const std::filesystem::path& path) {
  return fail(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

// A name no other writer uses, so two writers never share (and truncate) one temporary file.
std::string temporary_name(const std::filesystem::path& path) {
  // For "state.json" this gives, say, ".state.json.0012ab34.tmp": the random number is padded to
  // eight hex digits.
  return fmt::format(".{}.{:08x}.tmp", path.filename().string(), random::u32());
}

Result<> write_all(int fd, std::string_view contents) {
  // write may accept only part of the data: if it takes 4 of 10 bytes, the next round offers the
  // remaining 6.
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

}  // namespace

Result<> write_file_atomically(const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  const auto parent = path.parent_path();
  // A bare file name has an empty parent path, which open would refuse, so "." stands in.
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return file_error("cannot open directory", parent);
  return write_file_atomically_in(dir.get(), path, contents, mode);
}

Result<> write_file_atomically_in(int dir, const std::filesystem::path& path, std::string_view contents, mode_t mode) {
  return write_file_atomically_in(dir, path, std::span(&contents, 1), mode);
}

Result<> write_file_atomically_in(int dir, const std::filesystem::path& path, std::span<const std::string_view> parts,
                                  mode_t mode) {
  const auto name = path.filename().string();
  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 8 && raw < 0; ++attempt) {
    temporary = temporary_name(path);
    raw = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a name collision is worth another random name; other errors end the attempts at once.
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return file_error("cannot create", path.parent_path() / temporary);
  Fd fd(raw);

  Result<> written;
  for (const auto part : parts) {
    written = write_all(fd.get(), part);
    if (!written) break;
  }
  // Synced before the rename, or a crash could leave the final name pointing at data that never
  // reached the disk.
  if (written && ::fsync(fd.get()) != 0) written = fail(std::strerror(errno));
  // Closed here, so a failing close (a deferred write error) is seen.
  if (written) written = fd.close();
  if (written && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) written = fail(std::strerror(errno));
  if (!written) {
    ::unlinkat(dir, temporary.c_str(), 0);
    return fail(fmt::format("cannot write {}: {}", path.string(), written.error().message));
  }
  if (::fsync(dir) != 0) return file_error("cannot sync directory", path.parent_path());
  return {};
}

}  // namespace support
