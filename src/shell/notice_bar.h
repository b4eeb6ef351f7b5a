#pragma once
// A window's notice bar (Notice in shell/window.h) in GTK: a raised card at the top of the
// overlay that holds the window's web view, made on first use and kept until the window
// goes. UI thread only.
#include "shell/window.h"

#include <gtk/gtk.h>

#include <string_view>

namespace wick {

// `window_label` only names the window in the log line of a notice whose text changes.
void show_notice(GtkOverlay* overlay, std::string_view window_label, const Notice& notice,
                 Window::NoticeHandler on_action);
void hide_notice(GtkOverlay* overlay, std::string_view window_label);

}  // namespace wick
