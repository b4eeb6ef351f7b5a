#pragma once
// Whether a saved window rectangle is on a monitor.
#include "shell/window.h"

namespace window_state {

// True when one of the rectangle's four corners lies on the monitor, whose area includes
// its left and top edges and excludes its right and bottom ones. A rectangle that covers a
// monitor without a corner on it does not count.
bool intersects(const wick::Monitor& monitor, wick::PhysicalPosition position, wick::PhysicalSize size);

}  // namespace window_state
