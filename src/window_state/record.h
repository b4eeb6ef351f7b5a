#pragma once
// One window's saved state, in physical pixels, and the cache of them by window label.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace window_state {

struct WindowState {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;  // the frame's left edge
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // where the window last was while not maximized
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
  // Equal to a default-built record: nothing is known about the window.
  bool is_unknown() const { return *this == WindowState{}; }
};

using Cache = std::map<std::string, WindowState, std::less<>>;

}  // namespace window_state
