#pragma once
// Which parts of a window's state an operation captures or restores.
#include "support/error.h"

#include <fmt/format.h>
#include <cstdint>

namespace window_state {

using StateFlags = std::uint32_t;

enum Flag : StateFlags {
  kSize = 1,      // inner width and height
  kPosition = 2,  // outer position
  kMaximized = 4,
  kVisible = 8,  // at restore, also whether the window is shown and focused
  kDecorations = 16,
  kFullscreen = 32,
};

inline constexpr StateFlags kAllFlags = 63;

constexpr bool has(StateFlags flags, StateFlags any_of) { return (flags & any_of) != 0; }

inline support::Result<StateFlags> checked_flags(std::uint32_t bits) {
  if (bits > kAllFlags) return support::fail(fmt::format("Invalid state flags bits: {}", bits));
  return bits;
}

}  // namespace window_state
