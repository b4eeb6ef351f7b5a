#pragma once
// A web view held weakly: work that runs after the view is gone finds nothing to act on.
#include "support/gobject_ptr.h"

#include <webkit2/webkit2.h>

namespace browsing {

class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
  ~WeakView() { g_weak_ref_clear(&ref_); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;

  // The view while it lives, with a reference of its own.
  support::GRef<WebKitWebView> get() const {
    return support::GRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)));
  }

 private:
  mutable GWeakRef ref_;
};

}  // namespace browsing
