#pragma once
// A downloaded package's bytes, held in a memory file rather than on the heap: the download
// writes each piece of the body into the file as it arrives, and the verified package is the
// file mapped read-only. A fresh heap buffer of a package's size costs a page fault and a
// cleared page for every page on first touch, which took longer than receiving the body over
// TLS; pages of a memory file that are written whole are neither cleared nor mapped.
// Nothing of it reaches a disk.
#include "support/error.h"
#include "support/fd.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace updater {

// An empty memory file for a package; closed when its descriptor goes.
support::Result<support::Fd> create_package_file();

class Package {
 public:
  // The first `size` bytes of `file`, mapped read-only; the mapping keeps them after the
  // descriptor closes.
  static support::Result<Package> map(const support::Fd& file, std::size_t size);

  Package(Package&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Package& operator=(Package&&) = delete;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  ~Package();

  std::string_view bytes() const { return {data_, size_}; }

 private:
  Package(const char* data, std::size_t size) : data_(data), size_(size) {}

  const char* data_ = nullptr;  // null for an empty package: nothing is mapped then
  std::size_t size_ = 0;
};

}  // namespace updater
