#pragma once
// The shell's window boundary. Plugins and the application reach windows only through this
// interface, so their logic runs unchanged against a fake in tests. Every operation may be
// called from any thread: off the UI thread it is posted there and does not wait.
#include "support/error.h"

#include <string>

namespace url { class Url; }

namespace wick {

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Label of the window's (single) web view.
  virtual const std::string& webview_label() const = 0;

  // Points the web view at url; returns once the request is queued, not when it loads.
  virtual support::Result<> navigate(const url::Url& url) = 0;
  virtual support::Result<> show() = 0;
  virtual support::Result<> set_focus() = 0;
  // Runs script in the web view's top frame; dropped quietly when the view is gone.
  virtual void eval(std::string script) = 0;
};

}  // namespace wick
