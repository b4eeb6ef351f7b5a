// Build-time asset baker. Turns source assets into the bytes the program embeds:
//   bake rgba <png> <out> <width> <height>  decode a PNG into raw 8-bit RGBA, checking its size
//   bake brotli <in> <out>                  compress with Brotli at the highest quality
// Running this at build time keeps PNG decoding and compression out of start-up.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "bake: %s\n", message.c_str());
  return 1;
}

bool write_file(const char* path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

int bake_rgba(const char* png, const char* out, int width, int height) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png, &error);
  if (pixbuf == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return fail(std::string(png) + ": " + message);
  }
  GdkPixbuf* rgba =
      gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(pixbuf);
  const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
  if (w != width || h != height || gdk_pixbuf_get_bits_per_sample(rgba) != 8) {
    g_object_unref(rgba);
    return fail(std::string(png) + ": expected an 8-bit " + std::to_string(width) + "x" + std::to_string(height) +
                " image");
  }
  // Rows may be padded; copy them tightly packed.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 4);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  for (int y = 0; y < h; ++y)
    std::copy_n(pixels + static_cast<std::ptrdiff_t>(y) * stride, w * 4,
                bytes.data() + static_cast<std::size_t>(y) * w * 4);
  g_object_unref(rgba);
  return write_file(out, bytes.data(), bytes.size()) ? 0 : fail(std::string("cannot write ") + out);
}

int bake_brotli(const char* in, const char* out) {
  std::ifstream input(in, std::ios::binary);
  if (!input) return fail(std::string("cannot read ") + in);
  std::vector<std::uint8_t> source{std::istreambuf_iterator<char>(input), {}};
  std::size_t size = BrotliEncoderMaxCompressedSize(source.size());
  std::vector<std::uint8_t> compressed(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, source.size(), source.data(),
                             &size, compressed.data()))
    return fail(std::string("cannot compress ") + in);
  return write_file(out, compressed.data(), size) ? 0 : fail(std::string("cannot write ") + out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rgba" && argc == 6) return bake_rgba(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  if (mode == "brotli" && argc == 4) return bake_brotli(argv[2], argv[3]);
  return fail("usage: bake rgba <png> <out> <width> <height> | bake brotli <in> <out>");
}
