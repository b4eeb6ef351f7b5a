/*
 * Keeps the labels of the windows that can be seen and calls the listeners when the overall
 * answer, any_seen(), changes.
 */
#include "shell/visibility.h"

#include "shell/ui_thread.h"
#include "support/log.h"

#include <vector>

namespace wick {

void Visibility::set(std::string_view label, bool seen) {
  ui::assert_ui_thread();
  const bool before = any_seen();
  if (seen)
    seen_.emplace(label);
  else if (auto it = seen_.find(label); it != seen_.end())
    seen_.erase(it);
  // A label's change that leaves the overall answer as it was ends here, with no log line and no
  // calls.
  if (any_seen() == before) return;
  support::log::lib().debug(any_seen() ? "a window can be seen: the app's own timers run"
                                       : "no window can be seen: the app's own timers wait");
  // By id, each listener a copy: a listener may unlisten itself or another, which is then not
  // told.
  std::vector<std::uint32_t> ids;
  ids.reserve(listeners_.size());
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  for (const auto id : ids)
    if (auto it = listeners_.find(id); it != listeners_.end()) {
      const auto listener = it->second;
      // Asked anew for each listener, so if one calls set() itself, those after it get the current
      // state.
      listener(any_seen());
    }
}

std::uint32_t Visibility::listen(Listener listener) {
  ui::assert_ui_thread();
  listeners_.emplace(next_id_, std::move(listener));
  return next_id_++;
}

void Visibility::unlisten(std::uint32_t id) {
  ui::assert_ui_thread();
  listeners_.erase(id);
}

}  // namespace wick
