#include "browsing/web_notifications.h"

#include "browsing/weak_view.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"

namespace browsing {
namespace {

struct SecurityOriginUnref {
  void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
};

}  // namespace

void WebNotifications::watch(WebKitWebContext* context) {
  support::connect<void(WebKitWebContext*)>(
      context, "initialize-notification-permissions", [this](WebKitWebContext* asking) {
        std::unique_ptr<WebKitSecurityOrigin, SecurityOriginUnref> origin(
            webkit_security_origin_new_for_uri(app_origin_.c_str()));
        GList allowed{origin.get(), nullptr, nullptr};
        webkit_web_context_initialize_notification_permissions(asking, &allowed, nullptr);
      });
}

void WebNotifications::install(WebKitWebView* view) {
  // The app's origin holds its permission from the start and never asks, so whoever asks is
  // another origin.
  support::connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      view, "permission-request", [](WebKitWebView*, WebKitPermissionRequest* request) -> gboolean {
        if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
        support::log::lib().info("notifications refused to a page outside the app");
        webkit_permission_request_deny(request);
        return TRUE;
      });
  support::connect<gboolean(WebKitWebView*, WebKitNotification*)>(
      view, "show-notification",
      [weak = weak_from_this()](WebKitWebView* shown_by, WebKitNotification* notification) -> gboolean {
        auto self = weak.lock();
        if (!self) return FALSE;
        self->show(shown_by, notification);
        return TRUE;
      });
}

void WebNotifications::show(WebKitWebView* view, WebKitNotification* notification) {
  support::log::lib().debug("showing the page's notification");
  auto weak_view = std::make_shared<WeakView>(view);
  auto clicked = support::GRef<WebKitNotification>::ref(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  notifications_->show(
      {.summary = title ? title : "", .body = body ? body : "", .category = {}, .actions = {{"default", "Open"}}},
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
