/*
 * Carries WebKit's notification events to the rate-limited desktop notifier. Permission is settled
 * in two places: the context's signal hands the engine the app's origin as allowed, and the
 * per-view handler denies the notification requests that still arrive. A notification passes from
 * that handler to `show`, which hands on its text together with a callback for the click. Handlers
 * share ownership of one WebNotifications, so it must already be held by a shared_ptr when
 * `handler_for` is called.
 */
#include "browsing/web_notifications.h"

#include "shell/view.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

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
        // A one-node list on the stack needs no freeing; `origin` keeps ownership of its element.
        GList allowed{origin.get(), nullptr, nullptr};
        webkit_web_context_initialize_notification_permissions(asking, &allowed, nullptr);
      });
}

namespace {

class NotificationRequestHandler final : public wick::ViewHandler {
 public:
  explicit NotificationRequestHandler(std::shared_ptr<WebNotifications> notifications)
      : notifications_(std::move(notifications)) {}

  // The app's origin holds its permission from the start and never asks, so whoever asks is
  // another origin.
  bool on_permission_request(wick::View&, WebKitPermissionRequest* request) override {
    // Returning false leaves other kinds of permission request undecided here.
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return false;
    support::log::lib().info("notifications refused to a page outside the app");
    webkit_permission_request_deny(request);
    return true;
  }

  bool on_notification(wick::View& view, WebKitNotification* notification) override {
    notifications_->show(view, notification);
    return true;
  }

 private:
  std::shared_ptr<WebNotifications> notifications_;
};

}  // namespace

std::unique_ptr<wick::ViewHandler> WebNotifications::handler_for(wick::View&) {
  return std::make_unique<NotificationRequestHandler>(shared_from_this());
}

void WebNotifications::show(wick::View& view, WebKitNotification* notification) {
  support::log::lib().debug("showing the page's notification");
  // The click may come long after the page has gone: the view is held weakly so the callback does
  // not keep it alive, the notification strongly so it can still be told.
  auto weak_view = std::make_shared<support::GWeak<WebKitWebView>>(view.web_view());
  auto clicked = support::GRef<WebKitNotification>::ref(notification);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  // Pages whose address does not parse all share the rate of the one origin "null".
  const auto page = support::url::parse(view.committed_uri());
  notifications_->show(
      page ? page->origin() : "null",
      {.summary = title ? title : "", .body = body ? body : "", .category = {}, .actions = {{"default", "Open"}}},
      [weak_view, clicked](std::string_view) {
        auto live = weak_view->get();
        auto* shown_in = live ? wick::View::of(live.get()) : nullptr;
        if (shown_in == nullptr) return;
        if (auto window = shown_in->window()) {
          window->show();
          window->set_focus();
        }
        support::log::lib().info("the page's notification was clicked");
        webkit_notification_clicked(clicked.get());
      });
}

}  // namespace browsing
