#include "updater/verifying_buffer.h"

#include "updater/log.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace updater {
namespace {

// The digest wakes when this much is waiting (or the body is complete) and reads at most this
// much per turn: few thread switches for a body that arrives in 16 KiB pieces, and a short
// wait for a receiver that has to grow the buffer.
constexpr std::size_t kHashSlice = std::size_t{1024} * 1024;

// Asks for huge pages under a large buffer: every 4 KiB page of a fresh buffer otherwise costs
// a page fault on first touch, which dominates receiving a large package on a virtual
// machine. Only advice: where the system gives no huge pages nothing changes.
void advise_huge_pages(char* data, std::size_t length) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t to_boundary = (page - reinterpret_cast<std::uintptr_t>(data) % page) % page;
  if (length > to_boundary) madvise(data + to_boundary, length - to_boundary, MADV_HUGEPAGE);
}

}  // namespace

VerifyingBuffer::VerifyingBuffer(support::minisign::Verifier verifier)
    : verifier_(std::move(verifier)), digest_([this] { hash_until_done(); }) {}

VerifyingBuffer::~VerifyingBuffer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  digest_.join();
}

void VerifyingBuffer::hash_until_done() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || body_complete_ || published_ - hashed_ >= kHashSlice; });
    if (stopping_ || (body_complete_ && hashed_ == published_)) break;
    const std::string_view slice(base_ + hashed_, std::min(published_ - hashed_, kHashSlice));
    reading_ = true;
    lock.unlock();
    verifier_.update(slice);
    lock.lock();
    reading_ = false;
    hashed_ += slice.size();
    changed_.notify_all();
  }
}

template <class Grow>
void VerifyingBuffer::grow_while_unread(Grow grow) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !reading_; });
  grow();
  base_ = package_.data();
  published_ = package_.size();
}

void VerifyingBuffer::reserve(std::uint64_t length) {
  // The length comes from the server: when that much room cannot be had, the buffer grows.
  if (length > package_.max_size()) return;
  grow_while_unread([&] {
    try {
      package_.reserve(static_cast<std::size_t>(length));
      advise_huge_pages(package_.data(), package_.capacity());
    } catch (const std::bad_alloc&) {
      log().info("no room for the announced {} bytes at once; the buffer grows with the body", length);
    }
  });
}

void VerifyingBuffer::append(std::string_view chunk) {
  if (package_.capacity() - package_.size() < chunk.size()) {
    grow_while_unread([&] { package_.append(chunk); });
  } else {
    // Bytes past published_ are the receiver's alone, so they are written outside the lock.
    package_.append(chunk);
    std::lock_guard lock(mutex_);
    base_ = package_.data();  // unmoved, but the first bytes may sit inside the string object
    published_ = package_.size();
    if (published_ - hashed_ < kHashSlice) return;
  }
  changed_.notify_all();
}

support::Result<std::string> VerifyingBuffer::finish() {
  {
    std::unique_lock lock(mutex_);
    body_complete_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return hashed_ == published_; });
  }
  if (auto verified = verifier_.finish(); !verified) return support::error_of(verified);
  return std::move(package_);
}

}  // namespace updater
