#include "shell/timer.h"

#include <glib.h>

namespace wick::ui {

RepeatingTimer::RepeatingTimer(std::chrono::seconds interval, std::function<void()> tick) {
  // Whole seconds let GLib wake the process together with other timers that are due.
  source_ = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(interval.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
      },
      new std::function<void()>(std::move(tick)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

RepeatingTimer::~RepeatingTimer() { g_source_remove(source_); }

}  // namespace wick::ui
