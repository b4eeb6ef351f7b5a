#pragma once
// Unpredictable numbers from the operating system's random source (getrandom), for secrets
// and identifiers a page must not guess.
#include <cstddef>
#include <cstdint>
#include <span>

namespace support::random {

// Fills `out`; waits until the kernel's pool is seeded. A source that fails for another
// reason is a panic: nothing that needs these bytes can go on without them.
void fill(std::span<std::byte> out);

std::uint32_t u32();

}  // namespace support::random
