#pragma once
// What an app window shows from the moment it maps until its live page first paints: the
// picture of the page the user last saw there (shell/last_page_store.h) when it was taken at
// the window's size and scale, else the app's background colour, so the window is never a
// blank of another colour. It lies over the whole view. Clicks and keys meanwhile are not
// passed on, since what they aimed at is not there yet: the pointer shows the busy cursor
// over it. UI thread only.
#include "shell/last_page_store.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace wick {

class LastPageCover {
 public:
  // Lays the cover over `overlay`, a child of `window`.
  LastPageCover(GtkWindow* window, GtkOverlay* overlay, std::optional<LastPage> picture, std::string label);
  ~LastPageCover();  // takes the cover off
  LastPageCover(const LastPageCover&) = delete;
  LastPageCover& operator=(const LastPageCover&) = delete;

 private:
  void draw(cairo_t* cr);

  support::GRef<GtkWindow> window_;
  support::GRef<GtkWidget> area_;
  gulong key_press_ = 0;
  gulong key_release_ = 0;
  std::optional<LastPage> picture_;
  // The picture as the screen takes it, made at the first draw, after which the decoded
  // pixels are let go: one copy of the picture is held, not one more per draw.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_{nullptr, &cairo_surface_destroy};
  std::string label_;
  bool told_picture_ = false;     // the log has said the picture is on screen
  bool told_background_ = false;  // ... or the background
};

}  // namespace wick
