#pragma once
// The pages' notifications on their way to the desktop's service, within each origin's rate
// (notification_rate.h): what a page sends beyond it waits, only the latest one, for the
// origin's next turn, and then takes the place of the origin's previous notification. A page
// that notifies in a loop shows a few notifications and one that changes. UI thread only.
#include "browsing/notification_rate.h"
#include "shell/notifications.h"

#include <glib.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace browsing {

class PageNotifications : public std::enable_shared_from_this<PageNotifications> {
 public:
  explicit PageNotifications(std::shared_ptr<wick::Notifications> notifications)
      : notifications_(std::move(notifications)) {}
  ~PageNotifications();
  PageNotifications(const PageNotifications&) = delete;
  PageNotifications& operator=(const PageNotifications&) = delete;

  // Shows a notification of a page of `origin`, now or at the origin's next turn.
  void show(const std::string& origin, wick::Notifications::Message message, wick::Notifications::OnAction on_action);

 private:
  struct Waiting {
    wick::Notifications::Message message;
    wick::Notifications::OnAction on_action;
  };
  struct Origin {
    std::uint32_t latest = 0;  // the service's id of the origin's latest notification
    std::optional<Waiting> waiting;
    guint timer = 0;
  };

  void send(const std::string& origin, const wick::Notifications::Message& message,
            wick::Notifications::OnAction on_action);
  void turn_came(const std::string& origin);

  std::shared_ptr<wick::Notifications> notifications_;
  NotificationRate rate_;
  std::map<std::string, Origin> origins_;
};

}  // namespace browsing
