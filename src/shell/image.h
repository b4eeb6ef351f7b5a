#pragma once
// Images that pages hand to the core (tray icons, menu icons, the image commands): straight
// RGBA pixels, decoded from an image file's bytes where a page gives those.
#include "shell/payload.h"
#include "support/error.h"
#include "support/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>
#include <string>

namespace wick {

struct Image {
  Bytes rgba;  // width * height * 4 bytes, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Fails when the pixels do not fill width x height.
support::Result<Image> image_from_rgba(Bytes rgba, std::uint32_t width, std::uint32_t height);
// Any format the image loaders know (PNG, ICO, JPEG, ...); fails with the loader's text.
support::Result<Image> decode_image(std::span<const std::uint8_t> encoded);
support::Result<Image> read_image_file(const std::string& path);

// A pixbuf holding its own copy of the pixels.
support::GRef<GdkPixbuf> pixbuf_of(const Image& image);

}  // namespace wick
