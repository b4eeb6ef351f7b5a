#pragma once
// The picture of an app window's page as the user last saw it, kept between runs so that the
// next start can show it before the engine is ready. One PNG per window in the user's cache
// directory, readable by its owner only: it shows whatever the page showed. The view's size
// and scale and the time it was taken ride along as text chunks of the PNG. The folder is
// never reached through a link put in its place, and a picture is decoded only once its
// header says it is no larger than the screen: what sits in the folder may have been put
// there by someone else.
#include "support/error.h"
#include "support/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace wick {

struct LastPage {
  support::GRef<GdkPixbuf> pixels;  // device pixels
  int width = 0;                    // the view's size in logical pixels when it was taken
  int height = 0;
  int scale = 1;
  std::chrono::system_clock::time_point taken_at;

  // Whether it shows what a view of this size and scale would show.
  bool fits(int view_width, int view_height, int view_scale) const {
    return width == view_width && height == view_height && scale == view_scale;
  }
};

class LastPageStore {
 public:
  // Older than this, the page has most likely changed too much for its picture to help.
  static constexpr auto kMaxAge = std::chrono::days(7);

  explicit LastPageStore(std::filesystem::path file) : file_(std::move(file)) {}
  // The store of the window labelled `label`, in a directory of the app's own cache.
  static LastPageStore for_window(std::string_view app_identifier, std::string_view label);

  // The kept picture, unless there is none, it cannot be read, it is larger than
  // `max_width` × `max_height` device pixels (the largest a window could need), or it was
  // not taken within kMaxAge before `now`.
  std::optional<LastPage> load(std::chrono::system_clock::time_point now, int max_width, int max_height) const;
  // Replaces the kept picture: the directory is made owner-only, the file is written
  // owner-only and atomically. Fails where a link stands in the directory's place. Any
  // thread.
  support::Result<> save(const LastPage& page) const;
  // Removes the kept picture. Any thread.
  void forget() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace wick
