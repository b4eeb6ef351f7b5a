/*
 * Tests a rectangle against a monitor by computing its corners and stopping at the first one
 * inside.
 */
#include "window_state/geometry.h"

#include <array>
#include <cstdint>

namespace window_state {
namespace {

// Corner coordinates in signed 32-bit arithmetic, wrapping as the file's types do.
std::int32_t offset(std::int32_t start, std::uint32_t length) {
  // Unsigned addition wraps where signed overflow would be undefined: -100 with length 300 becomes
  // 4294967196 + 300, which wraps to 200.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) + length);
}

}  // namespace

bool intersects(const wick::Monitor& monitor, wick::PhysicalPosition position, wick::PhysicalSize size) {
  // Summed in 64 bits, so the monitor's far edges do not wrap as the corners may.
  const std::int64_t left = monitor.position.x, top = monitor.position.y;
  const std::int64_t right = left + monitor.size.width, bottom = top + monitor.size.height;
  const std::int32_t x2 = offset(position.x, size.width), y2 = offset(position.y, size.height);
  const std::array<std::pair<std::int32_t, std::int32_t>, 4> corners{
      {{position.x, position.y}, {x2, position.y}, {position.x, y2}, {x2, y2}}};
  for (const auto& [x, y] : corners)
    if (x >= left && x < right && y >= top && y < bottom) return true;
  return false;
}

}  // namespace window_state
