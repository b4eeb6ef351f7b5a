#pragma once
// The picture of an app window's page as the user last saw it, kept between runs so that the
// next start can show it before the engine is ready. One file per window in the user's cache
// directory, readable by its owner only: it shows whatever the page showed. The file holds
// the pixels as the drawing library lays them out in memory, after a small header, so a start
// maps the file and paints it as it lies: nothing is decoded or copied. The folder is never
// reached through a link put in its place, and a file is mapped only once its header and its
// size agree on a picture no larger than the screen: what sits in the folder may have been put
// there by someone else.
#include "support/error.h"

#include <cairo.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace wick {

struct CairoSurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

struct LastPage {
  CairoSurfacePtr pixels;  // an ARGB32 image in device pixels
  int width = 0;           // the view's size in logical pixels when it was taken
  int height = 0;
  int scale = 1;
  std::chrono::system_clock::time_point taken_at;

  // Whether it shows what a view of this size and scale would show.
  bool fits(int view_width, int view_height, int view_scale) const {
    return width == view_width && height == view_height && scale == view_scale;
  }
};

// The kept file starts with this; the picture's rows follow, `stride` bytes each, as cairo
// holds an ARGB32 image (premultiplied, in the machine's byte order). The numbers are in the
// machine's byte order too: the file never leaves it.
struct LastPageHeader {
  static constexpr std::array<char, 8> kMagic = {'w', 'i', 'c', 'k', 'p', 'i', 'c', 1};  // last: the layout's version

  std::array<char, 8> magic = kMagic;
  std::uint32_t device_width = 0;
  std::uint32_t device_height = 0;
  std::uint32_t stride = 0;
  std::uint32_t width = 0;  // LastPage's
  std::uint32_t height = 0;
  std::uint32_t scale = 0;
  std::int64_t taken_at = 0;  // seconds since the epoch
};
// A multiple of eight bytes: the rows after it in a mapping keep the alignment cairo needs.
static_assert(sizeof(LastPageHeader) == 40);

class LastPageStore {
 public:
  // Older than this, the page has most likely changed too much for its picture to help.
  static constexpr auto kMaxAge = std::chrono::days(7);
  // How long an unchanged picture goes without being written again, so it does not age out.
  static constexpr auto kRenewAfter = std::chrono::days(1);

  // The picture of the window labelled `label`, kept in `folder`.
  LastPageStore(const std::filesystem::path& folder, std::string_view label);
  // The store of the window labelled `label`, in a directory of the app's own cache.
  static LastPageStore for_window(std::string_view app_identifier, std::string_view label);

  // The kept picture, mapped from its file, unless there is none, its header or size is not
  // that of a picture, it is larger than `max_width` × `max_height` device pixels (the largest
  // a window could need), or it was not taken within kMaxAge before `now`. The picture's
  // surface has the kept scale as its device scale.
  std::optional<LastPage> load(std::chrono::system_clock::time_point now, int max_width, int max_height) const;
  // Replaces the kept picture with `page`, whose pixels are an ARGB32 image surface that no
  // other thread touches meanwhile: the directory is made owner-only, the file is written
  // owner-only and atomically, and a picture kept in the earlier PNG form is removed. Fails
  // where a link stands in the directory's place. A picture the same as the kept one, kept
  // within kRenewAfter, is not written again: a window loses the focus far more often than its
  // page changes, and each picture is megabytes. Any thread.
  enum class Saved { written, unchanged };
  support::Result<Saved> save(const LastPage& page) const;
  // Removes the kept picture. Any thread.
  void forget() const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path png_file_;  // where earlier versions kept the picture
};

}  // namespace wick
