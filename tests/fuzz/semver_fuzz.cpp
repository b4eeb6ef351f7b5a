// Arbitrary bytes never crash the SemVer reader; what it reads renders back to the same text,
// and the ordering is consistent with equality.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Two versions from one input: split at the first NUL, if any.
  const auto nul = input.find('\0');
  const auto a = support::semver::parse(input.substr(0, nul));
  if (!a) return 0;
  if (a->to_string() != input.substr(0, nul)) {
    std::fprintf(stderr, "rendering differs from the input\n");
    std::abort();
  }
  if ((*a <=> *a) != 0) std::abort();
  if (nul == std::string_view::npos) return 0;
  const auto b = support::semver::parse(input.substr(nul + 1));
  if (!b) return 0;
  const auto ab = *a <=> *b, ba = *b <=> *a;
  if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0) || (ab == 0) != (*a == *b)) {
    std::fprintf(stderr, "inconsistent ordering\n");
    std::abort();
  }
  return 0;
}
