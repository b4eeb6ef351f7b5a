// The window's geometry and state flags: queries answered on the UI thread and actions posted
// there. GTK measures in logical (scaled) pixels; the boundary speaks physical ones.
#include "shell/gdk_window_state.h"
#include "shell/ui_thread.h"
#include "shell/webview_window.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

namespace wick {
namespace {

// Physical pixels to GTK's logical ones, never below one pixel.
int logical(std::uint32_t physical, int scale) { return std::max(1, static_cast<int>(physical) / scale); }

}  // namespace

bool WebviewWindow::compositor_places_windows(GtkWindow* window) {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
#else
  (void)window;
  return false;
#endif
}

bool WebviewWindow::wait_on_ui(const std::function<void(const WebviewWindow&)>& fn) const {
  auto weak = weak_from_this();
  return ui::call([&weak, &fn] {
    auto self = weak.lock();
    if (!self || self->window_ == nullptr) return false;
    fn(*self);
    return true;
  });
}

PhysicalSize WebviewWindow::inner_size_of(GtkWindow* window) {
  // Without client-side decorations and shadows, unlike the toplevel's configure size.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return {static_cast<std::uint32_t>(std::max(0, width * scale)),
          static_cast<std::uint32_t>(std::max(0, height * scale))};
}

PhysicalPosition WebviewWindow::outer_position_of(GtkWindow* window) {
  // With the default north-west gravity GTK reports (and moves) the frame's top-left corner,
  // so what is read here is what set_outer_position takes back: no frame-sized drift.
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return {x * scale, y * scale};
}

support::Result<bool> WebviewWindow::is_maximized() const {
  return query<bool>([](const WebviewWindow& w) { return gtk_window_is_maximized(w.window_) != FALSE; });
}

support::Result<bool> WebviewWindow::is_minimized() const {
  return query<bool>([](const WebviewWindow& w) { return has_state(w.window_, GDK_WINDOW_STATE_ICONIFIED); });
}

support::Result<bool> WebviewWindow::is_fullscreen() const {
  return query<bool>([](const WebviewWindow& w) { return has_state(w.window_, GDK_WINDOW_STATE_FULLSCREEN); });
}

support::Result<bool> WebviewWindow::is_decorated() const {
  return query<bool>([](const WebviewWindow& w) { return gtk_window_get_decorated(w.window_) != FALSE; });
}

support::Result<bool> WebviewWindow::is_visible() const {
  return query<bool>([](const WebviewWindow& w) { return gtk_widget_get_visible(GTK_WIDGET(w.window_)) != FALSE; });
}

support::Result<PhysicalSize> WebviewWindow::inner_size() const {
  return query<PhysicalSize>([](const WebviewWindow& w) { return inner_size_of(w.window_); });
}

support::Result<PhysicalPosition> WebviewWindow::outer_position() const {
  return query<PhysicalPosition>([](const WebviewWindow& w) { return outer_position_of(w.window_); });
}

support::Result<std::vector<Monitor>> WebviewWindow::available_monitors() const {
  return query<std::vector<Monitor>>([](const WebviewWindow& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window_));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    std::vector<Monitor> monitors;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      monitors.push_back(monitor_of(monitor, monitor == primary || (primary == nullptr && i == 0)));
    }
    return monitors;
  });
}

// A configured minimum larger than the screen (1024 x 700 on a 1366 x 768 laptop with a panel,
// or on 1920 x 1080 at scale 2, 960 x 540 logical pixels) would leave part of the page out of
// reach: each side's minimum is the configured one where it fits, the room on the monitor where
// it does not, and a window larger than the room shrinks into it. The frame counts once the
// window manager has drawn it; before the first map the room is the whole work area.
void WebviewWindow::fit_to_monitor() {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  const bool mapped = gtk_widget_get_mapped(widget) != FALSE;
  // Measuring the frame asks the display server: once per monitor, once the window is mapped.
  if (monitor == nullptr || (monitor == fitted_.monitor && (fitted_.framed || !mapped))) return;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  GdkRectangle frame{0, 0, width, height};
  if (mapped) gdk_window_get_frame_extents(gdk_window, &frame);
  // A frame no larger than the window is not drawn yet (or there is none): measured again later.
  const bool framed = mapped && (frame.width > width || frame.height > height);
  const Room room{monitor, work.width - std::max(0, frame.width - width),
                  work.height - std::max(0, frame.height - height), framed};
  if (room.width <= 0 || room.height <= 0) return;
  fitted_ = room;

  GdkGeometry hints{};
  int mask = 0;
  if (config_.min_width || config_.min_height) {
    hints.min_width = std::min(static_cast<int>(config_.min_width.value_or(0)), room.width);
    hints.min_height = std::min(static_cast<int>(config_.min_height.value_or(0)), room.height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config_.max_width || config_.max_height) {
    hints.max_width = static_cast<int>(config_.max_width.value_or(G_MAXINT16));
    hints.max_height = static_cast<int>(config_.max_height.value_or(G_MAXINT16));
    mask |= GDK_HINT_MAX_SIZE;
  }
  const std::array limits{mask, hints.min_width, hints.min_height, hints.max_width, hints.max_height};
  if (size_limits_ != limits) {
    size_limits_ = limits;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  const bool fits = width <= room.width && height <= room.height;
  if (!fits && gtk_window_is_maximized(window_) == FALSE && !has_state(window_, GDK_WINDOW_STATE_FULLSCREEN))
    gtk_window_resize(window_, std::min(width, room.width), std::min(height, room.height));
}

void WebviewWindow::set_decorations(bool decorated) {
  on_ui([decorated](WebviewWindow& w) { gtk_window_set_decorated(w.window_, decorated); });
}

void WebviewWindow::set_outer_position(PhysicalPosition position) {
  on_ui([position](WebviewWindow& w) {
    if (!w.position_is_known_) return;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window_));
    gtk_window_move(w.window_, position.x / scale, position.y / scale);
  });
}

void WebviewWindow::set_inner_size(PhysicalSize size) {
  on_ui([size](WebviewWindow& w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window_));
    gtk_window_resize(w.window_, logical(size.width, scale), logical(size.height, scale));
  });
}

void WebviewWindow::maximize() {
  on_ui([](WebviewWindow& w) { gtk_window_maximize(w.window_); });
}

void WebviewWindow::set_fullscreen(bool fullscreen) {
  on_ui([fullscreen](WebviewWindow& w) {
    if (fullscreen)
      gtk_window_fullscreen(w.window_);
    else
      gtk_window_unfullscreen(w.window_);
  });
}

}  // namespace wick
