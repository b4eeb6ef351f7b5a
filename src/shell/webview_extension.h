#pragma once
// How the page bridge attaches to the engine objects the runtime creates. The runtime calls
// on_web_context once, before any web view exists, and on_webview for every web view before
// it loads anything.
#include <webkit2/webkit2.h>

namespace wick {

class App;
class Window;

class WebviewExtension {
 public:
  virtual ~WebviewExtension() = default;
  virtual void on_web_context(WebKitWebContext* context, App& app) = 0;
  virtual void on_webview(WebKitWebView* view, WebKitUserContentManager* content, const Window& window, App& app) = 0;
};

}  // namespace wick
