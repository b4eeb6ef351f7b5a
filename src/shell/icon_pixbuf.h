#pragma once
// A compiled-in icon as a pixbuf for GTK. The pixbuf reads the image's pixels in place:
// they are held by the App's context, which lives as long as the program does.
#include "context/context.h"
#include "support/gobject_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace wick {

inline support::GRef<GdkPixbuf> icon_pixbuf(const context::Image& image) {
  return support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(image.rgba.data()),
                                                                  GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                                  image.height, image.width * 4, nullptr, nullptr));
}

}  // namespace wick
