#include "bridge/invoke_key.h"

#include "support/random.h"
#include "support/z85.h"

#include <array>

namespace wick::bridge {

std::string make_invoke_key() {
  std::array<std::byte, 16> bytes;
  support::random::fill(bytes);
  return *support::z85::encode(bytes);  // 16 is a multiple of 4: cannot fail
}

}  // namespace wick::bridge
