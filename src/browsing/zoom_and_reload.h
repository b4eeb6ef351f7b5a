#pragma once
// The page keys a browser has: Ctrl + / Ctrl − / Ctrl 0 and Ctrl + wheel zoom the page, and
// the zoom is kept in the preferences for the next run; Ctrl+R and F5 reload. The keys are
// taken before the page sees them. UI thread only.
#include "browsing/preference_store.h"
#include "shell/view_handler.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace browsing {

class ZoomAndReload : public std::enable_shared_from_this<ZoomAndReload> {
 public:
  explicit ZoomAndReload(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}

  // The input handler of a view: sets it to the kept zoom and handles its keys.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  bool on_key(WebKitWebView* view, const GdkEventKey& event);
  bool on_scroll(WebKitWebView* view, const GdkEventScroll& event);

 private:
  void set_zoom(WebKitWebView* view, double zoom);

  std::shared_ptr<PreferenceStore> store_;
};

}  // namespace browsing
