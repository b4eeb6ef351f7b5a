#pragma once
// The shell's window boundary. Plugins and the application reach windows only through this
// interface, so their logic runs unchanged against a fake in tests. Every operation may be
// called from any thread: off the UI thread an action is posted there and does not wait,
// while a query waits for the UI thread's answer. Actions cannot fail: one on a window that
// is gone by the time it runs does nothing. Queries fail when the window is gone.
//
// Sizes and positions are physical (device) pixels. A window's resizes and moves reach
// listeners as the events "wick://resize" (inner size) and "wick://move" (outer position).
#include "support/error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support::url {
class Url;
}

namespace wick {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1;
};

// What the window's notice bar shows: a line of text over the top of the page, a
// progress bar when something is under way, and a button for each action, in order.
struct Notice {
  struct Progress {
    std::optional<double> fraction;  // 0 to 1; none: under way, how far unknown
  };
  struct Action {
    std::string key;    // what the action handler receives
    std::string label;  // what the user reads
  };
  std::string text;
  std::optional<Progress> progress;
  std::vector<Action> actions;
};

class Window {
 public:
  // Runs on the UI thread with the key of the notice's button the user pressed.
  using NoticeHandler = std::function<void(std::string_view key)>;

  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Label of the window's (single) web view.
  virtual const std::string& webview_label() const = 0;

  // Points the web view at url; returns once the request is queued, not when it loads.
  virtual void navigate(const support::url::Url& url) = 0;
  virtual void show() = 0;
  virtual void set_focus() = 0;

  virtual support::Result<bool> is_maximized() const = 0;
  virtual support::Result<bool> is_minimized() const = 0;
  virtual support::Result<bool> is_fullscreen() const = 0;
  virtual support::Result<bool> is_decorated() const = 0;
  virtual support::Result<bool> is_visible() const = 0;
  // The client area, without the frame.
  virtual support::Result<PhysicalSize> inner_size() const = 0;
  // The top-left corner of the frame, where the desktop lets the application know it.
  virtual support::Result<PhysicalPosition> outer_position() const = 0;
  // The monitors of the window's display, in the display's order.
  virtual support::Result<std::vector<Monitor>> available_monitors() const = 0;

  virtual void set_decorations(bool decorated) = 0;
  // Left to the compositor where it places windows itself (Wayland).
  virtual void set_outer_position(PhysicalPosition position) = 0;
  virtual void set_inner_size(PhysicalSize size) = 0;
  virtual void maximize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;

  // The window's one notice bar: showing a notice replaces the one shown before, keeping
  // the bar in place (a progress update does not make it flicker).
  virtual void show_notice(Notice notice, NoticeHandler on_action) = 0;
  virtual void hide_notice() = 0;
};

}  // namespace wick
