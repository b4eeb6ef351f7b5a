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

}  // namespace updater
