#pragma once
// Files the updater creates: always new, never through a symbolic link, owned by a file
// descriptor that closes itself.
#include "support/error.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>
#include <utility>

namespace updater {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~UniqueFd();
  int get() const { return fd_; }
  // Closes now and reports what close says: a failed close can mean lost data.
  support::Result<void> close();

 private:
  int fd_ = -1;
};

// The operating system's text for an errno value.
support::Error os_error(int code);

// Creates `path`, which must not exist yet (O_EXCL, O_NOFOLLOW), for writing.
support::Result<UniqueFd> create_new_file(const std::filesystem::path& path, mode_t mode);

support::Result<void> write_all(int fd, std::string_view bytes);

// Writes `bytes` to the new file `path` and closes it.
support::Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace updater
