#pragma once
// The page's web notifications, shown by the desktop's notification service. The web app's
// origin may notify from the first page load on: the engine keeps no permissions between
// runs, so it is told at start-up. Every other origin that asks is refused. Clicking a
// notification brings its window forward and fires the page's `onclick`. Each origin notifies
// within its rate (page_notifications.h). UI thread only.
#include "browsing/page_notifications.h"
#include "shell/view_handler.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace browsing {

class WebNotifications : public std::enable_shared_from_this<WebNotifications> {
 public:
  WebNotifications(std::shared_ptr<wick::Notifications> notifications, std::string app_origin)
      : notifications_(std::make_shared<PageNotifications>(std::move(notifications))),
        app_origin_(std::move(app_origin)) {}

  void watch(WebKitWebContext* context);
  // The notifications handler of a view: the page's notifications and their permission.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  // Shows a notification the page in `view` sent.
  void show(wick::View& view, WebKitNotification* notification);

 private:
  std::shared_ptr<PageNotifications> notifications_;
  std::string app_origin_;
};

}  // namespace browsing
