#pragma once
// What an app window shows from the moment it maps until its live page first paints: the
// picture of the page the user last saw there (shell/last_page_store.h) when it was taken at
// the window's size and scale, else the app's background colour, so the window is never a
// blank of another colour. It lies over the whole view. Clicks and keys meanwhile are not
// passed on, since what they aimed at is not there yet: the pointer shows the busy cursor
// over it. When the live page has not painted a few seconds after the window mapped (a
// server that takes the connection but does not answer), a thin bar along its foot says
// that the app is connecting, so the person sees why nothing answers. UI thread only.
#include "shell/last_page_store.h"
#include "support/gobject_ptr.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

namespace wick {

class LastPageCover {
 public:
  // How long the cover shows without a word.
  static constexpr guint kQuietSeconds = 3;

  // Lays the cover over `overlay`, a child of `window`; `product` names the app in the bar.
  LastPageCover(GtkWindow* window, GtkOverlay* overlay, std::optional<LastPage> picture, std::string label,
                std::string_view product);
  ~LastPageCover();  // takes the cover off
  LastPageCover(const LastPageCover&) = delete;
  LastPageCover& operator=(const LastPageCover&) = delete;

 private:
  void draw(cairo_t* cr);
  void draw_connecting_bar(cairo_t* cr);
  void say_connecting();

  support::GRef<GtkWindow> window_;
  support::GRef<GtkWidget> area_;
  gulong key_press_ = 0;
  gulong key_release_ = 0;
  // Painted from its file's mapping, or under X11 from the display's memory once first drawn.
  std::optional<LastPage> picture_;
  std::string label_;
  std::string connecting_;  // the bar's text
  guint quiet_timer_ = 0;
  bool says_connecting_ = false;
  bool told_picture_ = false;     // the log has said the picture is on screen
  bool told_background_ = false;  // ... or the background
};

}  // namespace wick
