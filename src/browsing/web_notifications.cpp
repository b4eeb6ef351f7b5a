#include "browsing/web_notifications.h"

#include "browsing/weak_view.h"
#include "shell/webview_extension.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

namespace browsing {
namespace {

struct SecurityOriginUnref {
  void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
};

}  // namespace

void WebNotifications::watch(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK((+[](WebKitWebContext* context, gpointer data) {
                     auto* self = static_cast<WebNotifications*>(data);
                     std::unique_ptr<WebKitSecurityOrigin, SecurityOriginUnref> origin(
                         webkit_security_origin_new_for_uri(self->app_origin_.c_str()));
                     GList allowed{origin.get(), nullptr, nullptr};
                     webkit_web_context_initialize_notification_permissions(context, &allowed, nullptr);
                   })),
                   this);
}

void WebNotifications::install(WebKitWebView* view) {
  // The app's origin holds its permission from the start and never asks, so whoever asks is
  // another origin.
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
                     support::log::lib().info("notifications refused to a page outside the app");
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect_data(view, "show-notification",
                        G_CALLBACK(+[](WebKitWebView* view, WebKitNotification* notification, gpointer data) -> gboolean {
                          auto self = static_cast<std::weak_ptr<WebNotifications>*>(data)->lock();
                          if (!self) return FALSE;
                          self->show(view, notification);
                          return TRUE;
                        }),
                        new std::weak_ptr<WebNotifications>(weak_from_this()),
                        +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WebNotifications>*>(data); },
                        GConnectFlags{});
}

void WebNotifications::show(WebKitWebView* view, WebKitNotification* notification) {
  support::log::lib().debug("showing the page's notification");
  auto weak_view = std::make_shared<WeakView>(view);
  auto clicked = support::GRef<WebKitNotification>::ref(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  notifications_->show({.summary = title ? title : "",
                        .body = body ? body : "",
                        .category = {},
                        .actions = {{"default", "Open"}}},
                       [&app = app_, weak_view, clicked](std::string_view) {
                         auto live = weak_view->get();
                         if (!live) return;
                         if (auto window = app.window(wick::window_label_of(live.get()))) {
                           (void)window->show();
                           (void)window->set_focus();
                         }
                         support::log::lib().info("the page's notification was clicked");
                         webkit_notification_clicked(clicked.get());
                       });
}

}  // namespace browsing
