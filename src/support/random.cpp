/*
 * Fills buffers with kernel random bytes and ends the process if the kernel cannot supply them.
 */
#include "support/random.h"

#include "support/panic.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace support::random {

void fill(std::span<std::byte> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      panic(std::string("the system random source failed: ") + std::strerror(errno));
    }
    // getrandom may return fewer bytes than asked, so the next call starts after those already
    // filled.
    done += static_cast<std::size_t>(got);
  }
}

std::uint32_t u32() {
  std::uint32_t value;
  fill(std::as_writable_bytes(std::span(&value, 1)));
  return value;
}

}  // namespace support::random
