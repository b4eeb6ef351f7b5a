#pragma once
// The package body as it arrives, kept in a memory file, with the signature's digest computed
// beside the download on a thread of its own: hashing a large package costs about as much as
// receiving it over TLS, and overlapping the two leaves only the signature check after the
// last byte.
//
// One thread per download rather than a job on one of the app's pools: a download waits for
// its digest at the end, so on a pool that downloads had filled, the digests would queue
// behind the very downloads waiting for them, for ever.
#include "support/error.h"
#include "support/fd.h"
#include "support/minisign.h"
#include "updater/package.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace updater {

class VerifyingBuffer {
 public:
  // `file`: an empty memory file (create_package_file) that receives the body.
  VerifyingBuffer(support::minisign::Verifier verifier, support::Fd file);
  VerifyingBuffer(const VerifyingBuffer&) = delete;
  VerifyingBuffer& operator=(const VerifyingBuffer&) = delete;
  // Stops hashing (a body that did not finish is never checked) and waits for the thread.
  ~VerifyingBuffer();

  support::Result<void> append(std::string_view chunk);
  // Waits until every byte has been hashed, then decides; the package once it verified.
  support::Result<Package> finish();

 private:
  void hash_until_done();

  support::minisign::Verifier verifier_;
  support::Fd file_;  // written by the receiving thread, read by the digest thread

  // The file's bytes [hashed_, written_) wait for the digest, which reads them outside the lock.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t written_ = 0;
  std::size_t hashed_ = 0;
  std::optional<support::Error> read_error_;
  bool body_complete_ = false;
  bool stopping_ = false;

  std::thread digest_;  // last: starts once everything above exists
};

}  // namespace updater
