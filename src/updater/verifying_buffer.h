#pragma once
// The package body as it arrives, with the signature's digest computed beside the download
// on a thread of its own: hashing a large package costs about as much as receiving it over
// TLS, and overlapping the two leaves only the signature check after the last byte.
//
// One thread per download rather than a worker of the pool: a download holds its worker for
// minutes, and its digest must keep pace with it for as long, so taking a second worker
// would halve the pool for everything else meanwhile.
#include "support/error.h"
#include "support/minisign.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace updater {

class VerifyingBuffer {
 public:
  explicit VerifyingBuffer(support::minisign::Verifier verifier);
  VerifyingBuffer(const VerifyingBuffer&) = delete;
  VerifyingBuffer& operator=(const VerifyingBuffer&) = delete;
  // Stops hashing (a body that did not finish is never checked) and waits for the thread.
  ~VerifyingBuffer();

  // Room for the announced length, so a large package is never copied while it grows.
  void reserve(std::uint64_t length);
  void append(std::string_view chunk);
  // Waits until every byte has been hashed, then decides; the package once it verified.
  support::Result<std::string> finish();

 private:
  void hash_until_done();
  // Runs `grow` on the package while the digest reads none of it: growing may move the bytes.
  template <class Grow>
  void grow_while_unread(Grow grow);

  support::minisign::Verifier verifier_;
  std::string package_;  // written by the receiving thread only

  // What the digest thread may read: package_'s bytes [hashed_, published_) from base_.
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* base_ = nullptr;
  std::size_t published_ = 0;
  std::size_t hashed_ = 0;
  bool reading_ = false;  // the digest thread is hashing bytes from base_ outside the lock
  bool body_complete_ = false;
  bool stopping_ = false;

  std::thread digest_;  // last: starts once everything above exists
};

}  // namespace updater
