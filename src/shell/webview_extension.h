#pragma once
// How the page bridge and the browsing layer attach to the engine objects the runtime
// creates. The runtime calls on_web_context once, before any web view exists, and on_webview
// for every web view before it loads anything: the extension adds its handlers to the view's
// pipeline (shell/view.h), each at its stage, and may add user scripts to `content`.
#include <webkit2/webkit2.h>

namespace wick {

class App;
class View;

class WebviewExtension {
 public:
  virtual ~WebviewExtension() = default;
  virtual void on_web_context(WebKitWebContext* context, App& app) = 0;
  virtual void on_webview(View& view, WebKitUserContentManager* content) = 0;
};

}  // namespace wick
