#pragma once
// Whether any window of the app can be seen: one that is shown and not minimized. While none
// can, the app's own periodic work waits (shell/timer.h). The shell's windows report what
// becomes of them; a window starts unseen. Free of GTK. UI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace wick {

class Visibility {
 public:
  using Listener = std::function<void(bool any_seen)>;

  // The window labelled `label` can now be seen, or not (hidden, minimized, destroyed).
  void set(std::string_view label, bool seen);
  bool any_seen() const { return !seen_.empty(); }

  // `listener` is told each time any_seen() changes; returns its id for `unlisten`.
  std::uint32_t listen(Listener listener);
  void unlisten(std::uint32_t id);

 private:
  std::set<std::string, std::less<>> seen_;
  std::map<std::uint32_t, Listener> listeners_;
  std::uint32_t next_id_ = 0;
};

}  // namespace wick
