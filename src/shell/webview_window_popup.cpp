// Pop-ups a page opens: a child window of the page's window, created through the same path
// as every window, so its view gets the extensions (the bridge above all) like any other.
#include "shell/app.h"
#include "shell/webview_window.h"

namespace wick {
namespace {

GtkWindow* toplevel_of(WebKitWebView* view) { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

// The engine knows the size the page asked for (window.open's features) by now.
void on_ready_to_show(WebKitWebView* view, gpointer) {
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &asked);
  GtkWindow* window = toplevel_of(view);
  if (asked.width > 0 && asked.height > 0) gtk_window_resize(window, asked.width, asked.height);
  gtk_window_present(window);
}

void on_close(WebKitWebView* view, gpointer) { gtk_widget_destroy(GTK_WIDGET(toplevel_of(view))); }

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && *title != '\0') gtk_window_set_title(toplevel_of(view), title);
}

}  // namespace

WebKitWebView* WebviewWindow::open_popup(const context::WindowConfig& config) {
  auto popup = create(*app_, config, webkit_web_view_get_context(view_), *extensions_, on_destroyed_, view_);
  gtk_window_set_transient_for(popup->window_, window_);
  gtk_window_set_destroy_with_parent(popup->window_, TRUE);
  gtk_window_set_position(popup->window_, GTK_WIN_POS_CENTER_ON_PARENT);
  g_signal_connect(popup->view_, "ready-to-show", G_CALLBACK(on_ready_to_show), nullptr);
  g_signal_connect(popup->view_, "close", G_CALLBACK(on_close), nullptr);
  g_signal_connect(popup->view_, "notify::title", G_CALLBACK(on_title), nullptr);
  app_->add_window(popup);
  return popup->view_;
}

}  // namespace wick
