#pragma once
// The bars laid over a window's page (the notice bar, the download bar, the find bar): each is
// a GtkRevealer among the overlay's children. The keyboard reaches them the way browsers let it
// reach theirs: F6 moves the focus from the page to each shown bar in turn and back to the
// page, Tab stays within the page or within the bar that has the focus (a bar is never a stop
// in the page's own tab order), and a bar that appears takes no focus from typing. Assistive
// technology reads a bar as an alert with its text. UI thread only.
#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace wick {

// Keeps the bars of `overlay`, whose main child is `page`, out of the page's tab order.
void contain_bar_focus(GtkOverlay* overlay, GtkWidget* page);
// Moves the focus to the next shown bar (the previous one with `backwards`), or back to the
// page after the last one. False when no bar is shown.
bool cycle_bar_focus(GtkOverlay* overlay, GtkWidget* page, bool backwards);
// Gives the focus back to the page of the overlay that holds `bar`, when the focus is in it.
void return_focus_to_page(GtkWidget* bar);
// Presents `widget` to assistive technology as an alert whose name is `text`.
void announce_as_alert(GtkWidget* widget, const std::string& text);
// Sets the name assistive technology reads for `widget` (a progress bar, a button whose label
// alone is ambiguous).
void set_accessible_name(GtkWidget* widget, const std::string& name);
// A label for text that comes from outside the app (a server's version or file name): at most
// `lines` lines of `max_chars`, ellipsized (in the middle when it is one line), the whole text
// in its tooltip when it is cut. Assistive technology reads the whole text.
GtkWidget* bounded_label(std::string_view text, int max_chars, int lines = 1);
void set_bounded_text(GtkWidget* label, std::string_view text);

}  // namespace wick
