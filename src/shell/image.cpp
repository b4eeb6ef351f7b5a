/*
 * Converts between encoded images, the shell's own tightly packed RGBA images and GTK pixbufs.
 * Both loaders pass their result through from_loaded, which handles failure, and from_pixbuf,
 * which normalizes the pixel layout.
 */
#include "shell/image.h"

#include <fmt/format.h>

namespace wick {
namespace {

// Straight RGBA whatever the loader produced (RGB without alpha, padded rows).
Image from_pixbuf(GdkPixbuf* decoded) {
  // Makes a new pixbuf with an alpha channel. FALSE means no colour is turned transparent, so the
  // three zeros are ignored.
  auto pixbuf = support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  const auto width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
  const auto height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  Image image{Bytes(std::size_t{width} * height * 4), width, height};
  // Copied row by row because stride may exceed width * 4; a single block copy would carry padding
  // into the image and shift later rows.
  for (std::uint32_t row = 0; row < height; ++row)
    std::copy_n(pixels + row * stride, std::size_t{width} * 4, image.rgba.begin() + row * std::size_t{width} * 4);
  return image;
}

support::Result<Image> from_loaded(GdkPixbuf* pixbuf, support::GErrorPtr& error) {
  // Takes over the loader's reference, which is null on failure.
  auto owned = support::GRef<GdkPixbuf>::adopt(pixbuf);
  if (!owned) return support::fail(error ? error->message : "the image could not be read");
  return from_pixbuf(owned.get());
}

}  // namespace

support::Result<Image> image_from_rgba(Bytes rgba, std::uint32_t width, std::uint32_t height) {
  // Computed in 64 bits: 65536 x 16384 x 4 is 2^32, which would wrap to 0 in 32 bits and match an
  // empty buffer.
  const auto needed = std::uint64_t{width} * height * 4;
  if (rgba.size() != needed || width == 0 || height == 0)
    return support::fail(fmt::format("{} bytes of RGBA are not a {}x{} image", rgba.size(), width, height));
  return Image{std::move(rgba), width, height};
}

support::Result<Image> decode_image(std::span<const std::uint8_t> encoded) {
  // The stream borrows the encoded bytes; decoding ends before this function returns, so the
  // caller's span need not live longer.
  auto stream = support::GRef<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(encoded.data(), static_cast<gssize>(encoded.size()), nullptr));
  support::GErrorPtr error;
  return from_loaded(gdk_pixbuf_new_from_stream(stream.get(), nullptr, support::out(error)), error);
}

support::Result<Image> read_image_file(const std::string& path) {
  support::GErrorPtr error;
  return from_loaded(gdk_pixbuf_new_from_file(path.c_str(), support::out(error)), error);
}

support::GRef<GdkPixbuf> pixbuf_of(const Image& image) {
  // g_bytes_new copies the pixels, so the pixbuf may outlive the image.
  auto bytes = support::GBytesPtr(g_bytes_new(image.rgba.data(), image.rgba.size()));
  return support::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

}  // namespace wick
