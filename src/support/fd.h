#pragma once
// Owns one file descriptor and closes it when it goes away.
#include "support/error.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace support {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and reports what close says: for a file just written, a failed close can
  // mean lost data.
  Result<> close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return fail_os(errno);
    return {};
  }

 private:
  int fd_ = -1;
};

}  // namespace support
