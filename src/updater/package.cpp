#include "updater/package.h"

#include "updater/install/file_io.h"

#include <sys/mman.h>

#include <cerrno>

namespace updater {

support::Result<support::Fd> create_package_file() {
  // Close-on-exec: the installers started later must not inherit it.
  support::Fd file(memfd_create("vantle-update", MFD_CLOEXEC));
  if (!file) return std::unexpected(os_error(errno));
  return file;
}

support::Result<Package> Package::map(const support::Fd& file, std::size_t size) {
  if (size == 0) return Package(nullptr, 0);  // a mapping cannot be empty
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(os_error(errno));
  return Package(static_cast<const char*>(data), size);
}

Package::~Package() {
  if (data_) munmap(const_cast<char*>(data_), size_);
}

}  // namespace updater
