// Arbitrary bytes never crash the RFC 3339 reader; what it reads formats, and the formatted
// text reads back to the same instant with the same offset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/rfc3339.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = support::rfc3339::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto text = support::rfc3339::format(*parsed);
  if (!text) {
    std::fprintf(stderr, "a parsed date-time does not format: %s\n", text.error().message.c_str());
    std::abort();
  }
  const auto reread = support::rfc3339::parse(*text);
  if (!reread || !(*reread == *parsed) || reread->unix_seconds() != parsed->unix_seconds()) {
    std::fprintf(stderr, "formatted text does not read back: %s\n", text->c_str());
    std::abort();
  }
  return 0;
}
