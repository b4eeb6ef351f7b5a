// Arbitrary text never crashes the Base64 decoder, and the reading is strict: whatever it
// accepts encodes back to exactly the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = support::base64::decode(text);
  if (!decoded) return 0;
  if (support::base64::encode(*decoded) != text) {
    std::fprintf(stderr, "accepted a text that is not the encoding of its bytes\n");
    std::abort();
  }
  return 0;
}
