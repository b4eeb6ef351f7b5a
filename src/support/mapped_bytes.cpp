/*
 * Maps a file's leading bytes read-only and unmaps them when their owner is destroyed.
 */
#include "support/mapped_bytes.h"

#include <sys/mman.h>

#include <cerrno>

namespace support {

Result<MappedBytes> MappedBytes::map(const Fd& file, std::size_t size) {
  if (size == 0) return MappedBytes(nullptr, 0);  // a mapping cannot be empty
  // `size` must lie within the file: touching pages wholly past its end raises SIGBUS.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.get(), 0);
  if (data == MAP_FAILED) return fail_os(errno);
  return MappedBytes(static_cast<const char*>(data), size);
}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace support
