#pragma once
// Zoom and reload as a browser has them: Ctrl + / Ctrl − / Ctrl 0 and Ctrl + wheel zoom the
// page, and the zoom is kept in the preferences for the next run; Ctrl+R and F5 reload. The
// keys are the page's first (browsing/page_keys.h); zoom is there only where the window's
// configuration turns the zoom keys on. UI thread only.
#include "browsing/preference_store.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace browsing {

class ZoomAndReload {
 public:
  explicit ZoomAndReload(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}

  // Gives `view` the kept zoom where zooming is on, and the plain size where it is off: a zoom
  // kept from a run that allowed it would otherwise stay with no key to undo it.
  void set_up(WebKitWebView* view, bool zoom_keys);
  // True when the key or the wheel was used.
  bool on_key(WebKitWebView* view, const GdkEventKey& event, bool zoom_keys);
  bool on_scroll(WebKitWebView* view, const GdkEventScroll& event);

 private:
  void set_zoom(WebKitWebView* view, double zoom);

  std::shared_ptr<PreferenceStore> store_;
};

}  // namespace browsing
