#include "shell/last_page_cover.h"

#include "support/log.h"
#include "support/signal.h"

#include <fmt/format.h>
#include <gdk/gdkx.h>

#include <memory>
#include <utility>

namespace wick {
namespace {

// The background of the app's loading page (assets/index.html), which the web app shares, in
// the light style and in the dark one the desktop may prefer.
constexpr double kLightBackground[] = {1.0, 1.0, 1.0};
constexpr double kDarkBackground[] = {0x1e / 255.0, 0x1e / 255.0, 0x1e / 255.0};

// Space above and below the connecting bar's text, in logical pixels.
constexpr int kBarPadding = 6;

// Under X11 the display server takes what the app draws from memory the two share: cairo
// copies a picture from anywhere else there to draw it, so the cover would hold the picture
// twice, its file's mapping and that copy. Copied there once instead, the mapping goes. Under
// Wayland the app composes the window in memory of its own, from the mapping as it lies.
CairoSurfacePtr in_display_memory(GtkWidget* widget, CairoSurfacePtr picture) {
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!GDK_IS_X11_WINDOW(window)) return picture;
  double scale = 1;
  cairo_surface_get_device_scale(picture.get(), &scale, nullptr);
  CairoSurfacePtr shared(
      gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(picture.get()),
                                              cairo_image_surface_get_height(picture.get()), static_cast<int>(scale)));
  if (cairo_surface_status(shared.get()) != CAIRO_STATUS_SUCCESS) return picture;
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(shared.get()), &cairo_destroy);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr.get(), picture.get(), 0, 0);
  cairo_paint(cr.get());
  return shared;
}

}  // namespace

LastPageCover::LastPageCover(GtkWindow* window, GtkOverlay* overlay, std::optional<LastPage> picture, std::string label,
                             std::string_view product)
    : window_(support::GRef<GtkWindow>::ref(window)),
      area_(support::GRef<GtkWidget>::ref(gtk_drawing_area_new())),
      picture_(std::move(picture)),
      label_(std::move(label)),
      connecting_(fmt::format("Connecting to {}…", product)) {
  GtkWidget* area = area_.get();
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                                  GDK_SMOOTH_SCROLL_MASK | GDK_POINTER_MOTION_MASK);
  support::connect<gboolean(GtkWidget*, cairo_t*)>(area, "draw", [this](GtkWidget*, cairo_t* cr) {
    draw(cr);
    return TRUE;
  });
  for (const char* signal : {"button-press-event", "button-release-event", "scroll-event"})
    support::connect<gboolean(GtkWidget*, GdkEvent*)>(area, signal, [](GtkWidget*, GdkEvent*) { return TRUE; });
  support::connect<void(GtkWidget*)>(area, "realize", [](GtkWidget* widget) {
    auto cursor = support::GRef<GdkCursor>::adopt(gdk_cursor_new_from_name(gtk_widget_get_display(widget), "progress"));
    gdk_window_set_cursor(gtk_widget_get_window(widget), cursor.get());
  });
  // Keys go to the focused widget, the view beneath: the window's own handler runs first.
  const auto swallow = [](GtkWidget*, GdkEventKey*) { return TRUE; };
  key_press_ = support::connect<gboolean(GtkWidget*, GdkEventKey*)>(window, "key-press-event", swallow);
  key_release_ = support::connect<gboolean(GtkWidget*, GdkEventKey*)>(window, "key-release-event", swallow);
  gtk_overlay_add_overlay(overlay, area);
  gtk_widget_show(area);
  quiet_timer_ = g_timeout_add_seconds(
      kQuietSeconds,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<LastPageCover*>(data);
        self.quiet_timer_ = 0;
        self.say_connecting();
        return G_SOURCE_REMOVE;
      },
      this);
}

LastPageCover::~LastPageCover() {
  if (quiet_timer_ != 0) g_source_remove(quiet_timer_);
  g_signal_handler_disconnect(window_.get(), key_press_);
  g_signal_handler_disconnect(window_.get(), key_release_);
  gtk_widget_destroy(area_.get());
}

void LastPageCover::draw(cairo_t* cr) {
  GtkWidget* area = area_.get();
  const int scale = gtk_widget_get_scale_factor(area);
  if (picture_ && picture_->fits(gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area), scale)) {
    if (!told_picture_) picture_->pixels = in_display_memory(area, std::move(picture_->pixels));
    cairo_set_source_surface(cr, picture_->pixels.get(), 0, 0);
    cairo_paint(cr);
    if (!std::exchange(told_picture_, true))
      support::log::lib().info("window `{}` shows the picture of its last page", label_);
  } else {
    gboolean dark = FALSE;
    g_object_get(gtk_widget_get_settings(area), "gtk-application-prefer-dark-theme", &dark, nullptr);
    const double* background = dark ? kDarkBackground : kLightBackground;
    cairo_set_source_rgb(cr, background[0], background[1], background[2]);
    cairo_paint(cr);
    if (!std::exchange(told_background_, true))
      support::log::lib().info("window `{}` shows its background until the page paints{}", label_,
                               picture_ ? ": the picture of its last page was taken at another size" : "");
  }
  if (says_connecting_) draw_connecting_bar(cr);
}

void LastPageCover::say_connecting() {
  says_connecting_ = true;
  gtk_widget_queue_draw(area_.get());
  support::log::lib().info("window `{}` has not painted its page yet; the cover says \"{}\"", label_, connecting_);
}

// A dark strip along the foot of the cover with the text in the middle, in the desktop's font:
// legible on any picture.
void LastPageCover::draw_connecting_bar(cairo_t* cr) {
  GtkWidget* area = area_.get();
  const int width = gtk_widget_get_allocated_width(area);
  const int height = gtk_widget_get_allocated_height(area);
  const auto layout = support::GRef<PangoLayout>::adopt(gtk_widget_create_pango_layout(area, connecting_.c_str()));
  int text_width = 0;
  int text_height = 0;
  pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
  const int bar_height = text_height + 2 * kBarPadding;
  cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.85);
  cairo_rectangle(cr, 0, height - bar_height, width, bar_height);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_move_to(cr, (width - text_width) / 2.0, height - bar_height + kBarPadding);
  pango_cairo_show_layout(cr, layout.get());
}

}  // namespace wick
