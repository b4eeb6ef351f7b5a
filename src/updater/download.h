#pragma once
// Downloading a pending update's package and verifying it against the
// manifest's signature and the settings' public key. The body is fed to the
// verifier as it arrives, so the check after the last byte is only the
// signature itself; the package is handed out only once it has verified, and
// nothing is written to disk (it stays in memory, see package.h).
//
// download() blocks the calling thread while it waits for the network: run it
// on the long-job pool, never on the UI thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/http_client.h"
#include "updater/check.h"
#include "updater/package.h"

namespace updater {

struct DownloadOptions {
  // Replaces the pending update's headers as a whole (even when empty); sent as
  // given, so a repeated name goes out once per pair.
  std::optional<std::vector<support::http::Header>> headers;
  // Replaces the pending update's timeout.
  std::optional<std::chrono::milliseconds> timeout;
};

struct DownloadProgress {
  // Every body chunk, before it is kept: its length and the announced length
  // (nullopt when the response did not give one as a decimal number).
  std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)> on_chunk;
  // Once, after the last chunk and before the signature is checked.
  std::function<void()> on_finish;
};

// The verified package. Fails with the HTTP client's message, the backquoted
// status text for an answer outside 200-299 (no callback runs then), or the
// verification error (after on_finish has run).
support::Result<Package> download(const PendingUpdate& update, const DownloadOptions& options,
                                  const DownloadProgress& progress);

// "`Download request failed with status: 404 Not Found`".
std::string download_status_error(long status);

}  // namespace updater
