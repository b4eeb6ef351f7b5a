// Pop-ups a page opens: a child window of the page's window, created through the same path
// as every window, so its view gets the extensions (the bridge above all) like any other.
#include "shell/app.h"
#include "shell/webview_window.h"

namespace wick {

WebKitWebView* WebviewWindow::open_popup(const context::WindowConfig& config) {
  auto popup = create(*app_, config, webkit_web_view_get_context(view_), *extensions_, on_destroyed_, view_);
  gtk_window_set_transient_for(popup->window_, window_);
  gtk_window_set_destroy_with_parent(popup->window_, TRUE);
  gtk_window_set_position(popup->window_, GTK_WIN_POS_CENTER_ON_PARENT);
  app_->add_window(popup);
  for (const auto& plugin : app_->plugins()) plugin->on_window_ready(*app_, popup);
  return popup->view_;
}

}  // namespace wick
