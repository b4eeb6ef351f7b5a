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
#include <memory>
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

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1;
  std::string name;        // the output's connector ("HDMI-1"); empty where the display names none
  PhysicalRect work_area;  // what panels and docks leave free
  bool primary = false;    // the desktop's primary monitor (the first one where it names none)
};

// Yes-or-no facts about a window that have no query of their own.
enum class WindowFlag { focused, resizable, maximizable, minimizable, closable, enabled, always_on_top };

enum class Theme { light, dark };

struct MenuEntry;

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
  // The key of the action that Escape answers, where closing the bar is an answer ("Later",
  // "Close"); none: Escape leaves the bar.
  std::optional<std::string> escape_action;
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
  // Whether the desktop lets the application read and set where its windows are: not on
  // Wayland, where the compositor places them and tells a client nothing of where.
  // A fact of the display, fixed for the window's life.
  virtual bool position_is_known() const = 0;
  // The monitors of the window's display, in the display's order.
  virtual support::Result<std::vector<Monitor>> available_monitors() const = 0;

  virtual void set_decorations(bool decorated) = 0;
  // Left to the compositor where it places windows itself (Wayland).
  virtual void set_outer_position(PhysicalPosition position) = 0;
  virtual void set_inner_size(PhysicalSize size) = 0;
  virtual void maximize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;

  virtual support::Result<bool> has_flag(WindowFlag flag) const = 0;
  virtual support::Result<std::string> title() const = 0;
  virtual support::Result<double> scale_factor() const = 0;
  // The top-left corner of the client area.
  virtual support::Result<PhysicalPosition> inner_position() const = 0;
  // The client area with the frame around it.
  virtual support::Result<PhysicalSize> outer_size() const = 0;
  // The pointer, in the desktop's coordinates.
  virtual support::Result<PhysicalPosition> cursor_position() const = 0;
  virtual support::Result<Theme> theme() const = 0;
  // Where the web view sits in the client area.
  virtual support::Result<PhysicalRect> webview_bounds() const = 0;

  virtual void hide() = 0;
  // As the frame's close button: a page that listens for close requests keeps the window.
  virtual void close() = 0;
  virtual void minimize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_title(const std::string& title) = 0;
  // The window follows the pointer until the pressed button is released (a drag region).
  virtual void start_dragging() = 0;
  // Opens or closes the web view's inspector, where the window's settings allow developer tools.
  virtual void toggle_devtools() = 0;
  // The window's menu bar; nullptr removes it.
  virtual void set_menu(std::shared_ptr<MenuEntry> menu) = 0;
  // Pops `menu` up at `at` in the client area, or at the pointer.
  virtual void popup_menu(std::shared_ptr<MenuEntry> menu, std::optional<PhysicalPosition> at) = 0;

  // The window's one notice bar: showing a notice replaces the one shown before, keeping
  // the bar in place (a progress update does not make it flicker).
  virtual void show_notice(Notice notice, NoticeHandler on_action) = 0;
  virtual void hide_notice() = 0;
};

}  // namespace wick
