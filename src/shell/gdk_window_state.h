#pragma once
// A toplevel's state as GDK last heard it from the window manager.
#include <gtk/gtk.h>

namespace wick {

inline bool has_state(GtkWindow* window, GdkWindowState flag) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & flag) != 0;
}

}  // namespace wick
