// What pages ask of their window beyond geometry: flags, title, theme, pointer, the web
// view's place, and the plain actions (hide, close, minimize, drag, the inspector).
#include "shell/gdk_window_state.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"

#include <string_view>

namespace wick {
namespace {

// A whole-number factor: GTK and GDK calls here speak logical pixels, and every answer to the
// caller is multiplied by it.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

GdkDevice* pointer_of(GtkWindow* window) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window))));
}

// Clamps below zero before the cast, since a negative int turned unsigned would wrap to a huge
// size: 800 by 600 at scale 2 gives 1600 by 1200, while a width of -1 gives 0 and not 4294967294.
PhysicalSize physical_size(int width, int height, int scale) {
  return {static_cast<std::uint32_t>(std::max(0, width * scale)),
          static_cast<std::uint32_t>(std::max(0, height * scale))};
}

}  // namespace

// Position, size and work area all use this monitor's own scale, not that of the window asking: a
// work area starting at logical y 30 on a scale 2 monitor is reported at 60.
Monitor WebviewWindow::monitor_of(GdkMonitor* monitor, bool primary) {
  GdkRectangle area, work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // X11 gives the output's connector name as the model.
  const char* name = gdk_monitor_get_model(monitor);
  return {{area.x * scale, area.y * scale},
          physical_size(area.width, area.height, scale),
          static_cast<double>(scale),
          name != nullptr ? name : "",
          {{work.x * scale, work.y * scale}, physical_size(work.width, work.height, scale)},
          primary};
}

// Like each getter below, this blocks the caller until the UI thread has run the lambda, and fails
// instead of answering once the window is gone.
support::Result<bool> WebviewWindow::has_flag(WindowFlag flag) const {
  return query<bool>([flag](const WebviewWindow& w) {
    switch (flag) {
      case WindowFlag::focused:
        return gtk_window_is_active(w.window_) != FALSE;
      // A window that cannot be resized cannot be maximized either.
      case WindowFlag::resizable:
      case WindowFlag::maximizable:
        return gtk_window_get_resizable(w.window_) != FALSE;
      // Every window of this desktop can be minimized.
      case WindowFlag::minimizable:
        return true;
      case WindowFlag::closable:
        return gtk_window_get_deletable(w.window_) != FALSE;
      case WindowFlag::enabled:
        return gtk_widget_get_sensitive(GTK_WIDGET(w.window_)) != FALSE;
      case WindowFlag::always_on_top:
        // GTK 3 has a setter for keep-above but no getter, so the answer comes from the window's
        // state, which the window manager decides.
        return has_state(w.window_, GDK_WINDOW_STATE_ABOVE);
    }
    // Reached only by a value that none of the cases names.
    return false;
  });
}

support::Result<std::string> WebviewWindow::title() const {
  return query<std::string>([](const WebviewWindow& w) {
    const char* title = gtk_window_get_title(w.window_);
    // Copied while still on the UI thread: GTK owns the text and frees it at the next title
    // change.
    return std::string(title != nullptr ? title : "");
  });
}

support::Result<double> WebviewWindow::scale_factor() const {
  return query<double>([](const WebviewWindow& w) { return static_cast<double>(scale_of(w.window_)); });
}

support::Result<PhysicalPosition> WebviewWindow::inner_position() const {
  return query<PhysicalPosition>([](const WebviewWindow& w) {
    int x = 0, y = 0;
    // Before the window is realized it has no GdkWindow, and the answer stays 0, 0.
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window_))) gdk_window_get_origin(gdk_window, &x, &y);
    const int scale = scale_of(w.window_);
    return PhysicalPosition{x * scale, y * scale};
  });
}

support::Result<PhysicalSize> WebviewWindow::outer_size() const {
  return query<PhysicalSize>([](const WebviewWindow& w) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window_));
    // Without a GdkWindow there is no frame to measure yet, so the outer size equals the inner
    // one.
    if (gdk_window == nullptr) return inner_size_of(w.window_);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    return physical_size(frame.width, frame.height, scale_of(w.window_));
  });
}

support::Result<PhysicalPosition> WebviewWindow::cursor_position() const {
  return query<PhysicalPosition>([](const WebviewWindow& w) {
    int x = 0, y = 0;
    // Root coordinates, not relative to the window; they are scaled by the window's factor,
    // whichever monitor the pointer is on.
    gdk_device_get_position(pointer_of(w.window_), nullptr, &x, &y);
    const int scale = scale_of(w.window_);
    return PhysicalPosition{x * scale, y * scale};
  });
}

support::Result<Theme> WebviewWindow::theme() const {
  return query<Theme>([](const WebviewWindow& w) {
    // The application's own preference, else the theme's name ("Adwaita-dark", "Adwaita:dark").
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(w.window_)), "gtk-application-prefer-dark-theme", &prefer_dark,
                 "gtk-theme-name", &theme_name, nullptr);
    // g_object_get hands over a copy of the string, which `name` now frees. `theme` only points
    // into it, so `name` has to stay alive until the return.
    const support::GChars name(theme_name);
    const std::string_view theme = name ? name.get() : "";
    return prefer_dark || theme.ends_with("-dark") || theme.ends_with(":dark") ? Theme::dark : Theme::light;
  });
}

support::Result<PhysicalRect> WebviewWindow::webview_bounds() const {
  return query<PhysicalRect>([](const WebviewWindow& w) {
    // The view fills the overlay, which is there before the view is (a start that maps the
    // window first).
    auto* page = GTK_WIDGET(w.overlay_);
    int x = 0, y = 0;
    // Gives the page's offset inside the window, not on the screen: a page 30 logical pixels down
    // at scale 2 has y 60.
    gtk_widget_translate_coordinates(page, GTK_WIDGET(w.window_), 0, 0, &x, &y);
    const int scale = scale_of(w.window_);
    return PhysicalRect{
        {x * scale, y * scale},
        physical_size(gtk_widget_get_allocated_width(page), gtk_widget_get_allocated_height(page), scale)};
  });
}

void WebviewWindow::hide() {
  // Emits "hide", whose handler in connect_window_events reports the window unseen; the window and
  // its page live on for a later show().
  on_ui([](WebviewWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window_)); });
}

void WebviewWindow::close() {
  // Takes the same road as the user's close button: the delete-event handler emits
  // close_requested, and a page that prevents closing keeps the window open.
  on_ui([](WebviewWindow& w) { gtk_window_close(w.window_); });
}

void WebviewWindow::minimize() {
  on_ui([](WebviewWindow& w) { gtk_window_iconify(w.window_); });
}

void WebviewWindow::unmaximize() {
  on_ui([](WebviewWindow& w) { gtk_window_unmaximize(w.window_); });
}

void WebviewWindow::set_title(const std::string& title) {
  // The title is captured by value because the call may be posted and run after the caller's
  // string is gone.
  on_ui([title](WebviewWindow& w) { gtk_window_set_title(w.window_, title.c_str()); });
}

void WebviewWindow::start_dragging() {
  on_ui([](WebviewWindow& w) {
    // The window manager moves the window until the button is released; once it is up
    // already, a move would stick to the pointer until the next click.
    GdkDevice* pointer = pointer_of(w.window_);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window_));
    GdkModifierType buttons{};
    if (gdk_window != nullptr) gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &buttons);
    // Also the way out for an unrealized window, whose `buttons` stayed zero.
    if ((buttons & GDK_BUTTON1_MASK) == 0) return;
    int x = 0, y = 0;
    // The drag takes root coordinates in logical pixels, so these are not scaled.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w.window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  });
}

void WebviewWindow::toggle_devtools() {
  on_ui([](WebviewWindow& w) {
    // The view is null until attach_view, and developer extras follow the window's devtools
    // setting, so a window configured without them ignores the call.
    if (w.view_ == nullptr || !webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(w.view_)))
      return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view_);
    // The inspector has a web view of its own only while it is open, which makes this the test for
    // which way to toggle.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr)
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
  });
}

}  // namespace wick
