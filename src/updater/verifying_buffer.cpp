#include "updater/verifying_buffer.h"

#include "updater/install/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace updater {
namespace {

// The digest wakes when this much is waiting (or the body is complete) and reads at most this
// much per turn: few thread switches for a body that arrives in 16 KiB pieces, and a slice
// that stays in the cache between the read and the hash.
constexpr std::size_t kHashSlice = std::size_t{1024} * 1024;

}  // namespace

VerifyingBuffer::VerifyingBuffer(support::minisign::Verifier verifier, support::Fd file)
    : verifier_(std::move(verifier)), file_(std::move(file)), digest_([this] { hash_until_done(); }) {}

VerifyingBuffer::~VerifyingBuffer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  digest_.join();
}

void VerifyingBuffer::hash_until_done() {
  const auto slice = std::make_unique_for_overwrite<char[]>(kHashSlice);
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || body_complete_ || written_ - hashed_ >= kHashSlice; });
    if (stopping_ || (body_complete_ && hashed_ == written_)) break;
    const std::size_t offset = hashed_;
    const std::size_t wanted = std::min(written_ - hashed_, kHashSlice);
    lock.unlock();
    const auto n = pread(file_.get(), slice.get(), wanted, static_cast<off_t>(offset));
    const int code = n < 0 ? errno : EIO;  // 0: the file holds less than was written to it
    if (n > 0) verifier_.update({slice.get(), static_cast<std::size_t>(n)});
    lock.lock();
    if (n <= 0) {
      read_error_ = os_error(code);
      changed_.notify_all();
      break;
    }
    hashed_ += static_cast<std::size_t>(n);
    changed_.notify_all();
  }
}

support::Result<void> VerifyingBuffer::append(std::string_view chunk) {
  // Bytes past written_ are the receiver's alone until it counts them.
  if (auto kept = write_all(file_.get(), chunk); !kept) return kept;
  std::lock_guard lock(mutex_);
  written_ += chunk.size();
  if (written_ - hashed_ >= kHashSlice) changed_.notify_all();
  return {};
}

support::Result<Package> VerifyingBuffer::finish() {
  {
    std::unique_lock lock(mutex_);
    body_complete_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return hashed_ == written_ || read_error_; });
    if (read_error_) return std::unexpected(*read_error_);
  }
  if (auto verified = verifier_.finish(); !verified) return support::error_of(verified);
  return Package::map(file_, written_);
}

}  // namespace updater
