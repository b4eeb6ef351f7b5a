#pragma once
// Follows the desktop's colour-scheme preference: the settings portal's
// org.freedesktop.appearance color-scheme, or GNOME's own org.gnome.desktop.interface
// color-scheme where no portal answers. A dark preference sets GTK's
// gtk-application-prefer-dark-theme, which the windows and their bars follow, and with them
// the web views' prefers-color-scheme; a change applies as it comes. A dark preference the user
// set in GTK's own settings stays.
#include "support/gobject_ptr.h"

#include <gio/gio.h>

namespace wick {

class DesktopColorScheme {
 public:
  // UI thread, after GTK has started. Asks the bus asynchronously: the UI never waits for it.
  DesktopColorScheme();
  ~DesktopColorScheme();
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

 private:
  void ask_portal(GDBusConnection* bus);
  void take_portal_value(GVariant* value);
  void follow_gnome_setting();
  void apply(bool dark, const char* source) const;

  bool user_prefers_dark_ = false;  // GTK's own setting before the desktop's was applied
  support::GRef<GCancellable> cancellable_;
  support::GRef<GDBusConnection> bus_;
  guint subscription_ = 0;
  support::GRef<GSettings> gnome_;
};

}  // namespace wick
