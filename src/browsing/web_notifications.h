#pragma once
// The page's web notifications, shown by the desktop's notification service. The web app's
// origin may notify from the first page load on: the engine keeps no permissions between
// runs, so it is told at start-up. Every other origin that asks is refused. Clicking a
// notification brings its window forward and fires the page's `onclick`. UI thread only.
#include "shell/app.h"
#include "shell/notifications.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace browsing {

class WebNotifications : public std::enable_shared_from_this<WebNotifications> {
 public:
  WebNotifications(wick::App& app, std::shared_ptr<wick::Notifications> notifications, std::string app_origin)
      : app_(app), notifications_(std::move(notifications)), app_origin_(std::move(app_origin)) {}

  void watch(WebKitWebContext* context);
  void install(WebKitWebView* view);

 private:
  void show(WebKitWebView* view, WebKitNotification* notification);

  wick::App& app_;
  std::shared_ptr<wick::Notifications> notifications_;
  std::string app_origin_;
};

}  // namespace browsing
