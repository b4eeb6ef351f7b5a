/*
 * Sends a page's notification at once while its origin has a turn left, and otherwise holds it
 * until a one-shot timer fires. While one is held, a newer one overwrites it and the running timer
 * is kept. When the timer fires, the held message goes out as a replacement for the last id
 * reported for that origin.
 */
#include "browsing/page_notifications.h"

#include "support/log.h"

namespace browsing {

// The timers carry a plain pointer to this object, so one left running would call into freed
// memory.
PageNotifications::~PageNotifications() {
  for (auto& [origin, state] : origins_)
    if (state.timer != 0) g_source_remove(state.timer);
}

void PageNotifications::show(const std::string& origin, wick::Notifications::Message message,
                             wick::Notifications::OnAction on_action) {
  auto& state = origins_[origin];
  const gint64 now = g_get_monotonic_time();
  // While a message waits, a newer one must not go out ahead of it, even if a turn is free.
  if (!state.waiting && rate_.take_turn(origin, now)) return send(origin, message, std::move(on_action));
  if (!state.waiting) {
    support::log::lib().info("{} notifies more than {} times in {} s: the latest waits and replaces its previous one",
                             origin, NotificationRate::kBurst, NotificationRate::kWindow / G_USEC_PER_SEC);
    // The microseconds are rounded up to milliseconds, 1500 to 2, so the timer is not set short of
    // the turn.
    state.timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>((rate_.next_turn(origin, now) - now + 999) / 1000),
        [](gpointer data) -> gboolean {
          auto* turn = static_cast<std::pair<PageNotifications*, std::string>*>(data);
          turn->first->turn_came(turn->second);
          return G_SOURCE_REMOVE;
        },
        new std::pair<PageNotifications*, std::string>(this, origin),
        [](gpointer data) { delete static_cast<std::pair<PageNotifications*, std::string>*>(data); });
  }
  state.waiting = Waiting{std::move(message), std::move(on_action)};
}

void PageNotifications::turn_came(const std::string& origin) {
  auto& state = origins_[origin];
  // The source ends itself when the callback returns, so the destructor must not remove it again.
  state.timer = 0;
  auto waiting = std::move(state.waiting);
  // A moved-from optional still counts as filled; without the reset every later message would wait
  // with no timer to send it.
  state.waiting.reset();
  if (!waiting) return;
  rate_.take_turn(origin, g_get_monotonic_time());
  waiting->message.replaces = state.latest;
  send(origin, waiting->message, std::move(waiting->on_action));
}

void PageNotifications::send(const std::string& origin, const wick::Notifications::Message& message,
                             wick::Notifications::OnAction on_action) {
  notifications_->show(message, std::move(on_action), [weak = weak_from_this(), origin](std::uint32_t id) {
    if (auto live = weak.lock()) live->origins_[origin].latest = id;
  });
}

}  // namespace browsing
