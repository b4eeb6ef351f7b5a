/*
 * Turns key presses and wheel events into reloads and zoom steps on a view. The current zoom is
 * read back from the view each time, so one object can serve several views, while the store keeps
 * the last zoom chosen. Keys and wheel both end in `set_zoom`, which changes the view first and
 * the store after it.
 */
#include "browsing/zoom_and_reload.h"

#include "browsing/zoom_levels.h"
#include "support/log.h"

#include <cmath>

namespace browsing {

void ZoomAndReload::set_up(WebKitWebView* view, bool zoom_keys) {
  webkit_web_view_set_zoom_level(view, zoom_keys ? store_->get().zoom : kDefaultZoom);
}

bool ZoomAndReload::on_key(WebKitWebView* view, const GdkEventKey& event, bool zoom_keys) {
  const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  const double zoom = webkit_web_view_get_zoom_level(view);
  if (modifiers == 0 && event.keyval == GDK_KEY_F5) {
    webkit_web_view_reload(view);
    return true;
  }
  // Shift is let through because "+" needs it on many layouts, so Ctrl+Shift+R reloads too.
  if ((modifiers & GDK_CONTROL_MASK) == 0 || (modifiers & (GDK_MOD1_MASK | GDK_SUPER_MASK)) != 0) return false;
  if (event.keyval == GDK_KEY_r || event.keyval == GDK_KEY_R) {
    webkit_web_view_reload(view);
    return true;
  }
  if (!zoom_keys) return false;
  switch (event.keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:  // "+" without Shift on most layouts
    case GDK_KEY_KP_Add:
      set_zoom(view, zoom_in(zoom));
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      set_zoom(view, zoom_out(zoom));
      return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      set_zoom(view, kDefaultZoom);
      return true;
    default:
      return false;
  }
}

bool ZoomAndReload::on_scroll(WebKitWebView* view, const GdkEventScroll& event) {
  if ((event.state & GDK_CONTROL_MASK) == 0) return false;
  double direction = 0;  // up: zoom in
  if (event.direction == GDK_SCROLL_UP)
    direction = 1;
  else if (event.direction == GDK_SCROLL_DOWN)
    direction = -1;
  else if (event.direction == GDK_SCROLL_SMOOTH)
    direction = -event.delta_y;
  // Only the sign counts: smooth deltas of -0.1 and -3 both zoom in one step. A sideways scroll
  // with Ctrl changes nothing but is still consumed.
  const double zoom = webkit_web_view_get_zoom_level(view);
  if (direction > 0)
    set_zoom(view, zoom_in(zoom));
  else if (direction < 0)
    set_zoom(view, zoom_out(zoom));
  return true;
}

void ZoomAndReload::set_zoom(WebKitWebView* view, double zoom) {
  // At the end steps the zoom comes back unchanged (3.0 stays 3.0), and nothing is logged or
  // stored.
  if (std::abs(zoom - webkit_web_view_get_zoom_level(view)) < 1e-9) return;
  webkit_web_view_set_zoom_level(view, zoom);
  support::log::lib().info("page zoom {}%", std::lround(zoom * 100));
  store_->update([zoom](Preferences& preferences) { preferences.zoom = zoom; });
}

}  // namespace browsing
