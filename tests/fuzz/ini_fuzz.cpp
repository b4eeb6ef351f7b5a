// Arbitrary bytes never crash the INI reader, and what it reads survives a write: writing a
// document and reading it back gives a document that writes the same text again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = support::ini::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!document) return 0;
  const std::string written = support::ini::write(*document);
  const auto reread = support::ini::parse(written);
  if (!reread) {
    std::fprintf(stderr, "written document does not parse: %s\n%s\n", reread.error().message.c_str(), written.c_str());
    std::abort();
  }
  const std::string rewritten = support::ini::write(*reread);
  if (rewritten != written) {
    std::fprintf(stderr, "write is not stable\n--- first\n%s\n--- second\n%s\n", written.c_str(), rewritten.c_str());
    std::abort();
  }
  return 0;
}
