#pragma once
// The first bytes of an open file, mapped read-only: read where they lie instead of copied
// onto the heap. The mapping keeps them after the descriptor closes.
#include "support/error.h"
#include "support/fd.h"

#include <cstddef>
#include <string_view>
#include <utility>

namespace support {

class MappedBytes {
 public:
  static Result<MappedBytes> map(const Fd& file, std::size_t size);

  MappedBytes(MappedBytes&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  MappedBytes& operator=(MappedBytes&&) = delete;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();

  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedBytes(const char* data, std::size_t size) : data_(data), size_(size) {}

  const char* data_ = nullptr;  // null for no bytes: nothing is mapped then
  std::size_t size_ = 0;
};

}  // namespace support
