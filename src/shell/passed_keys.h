#pragma once
// The key presses a view passed on to its page and the page has not handed back yet. The
// engine hands a press back to GTK, as a copy of the very event, once the page has left it
// alone; a slow page hands one back after later presses were passed on, and never hands back
// a press it handled. Knowing the copies keeps a press from counting twice.
#include <gdk/gdk.h>

#include <algorithm>
#include <deque>
#include <iterator>

namespace wick {

class PassedKeys {
 public:
  void passed(const GdkEventKey& event) {
    // Bounded for a page that handles every key.
    constexpr std::size_t kMost = 64;
    if (keys_.size() == kMost) keys_.pop_front();
    keys_.push_back({event.time, event.hardware_keycode});
  }

  // Whether `event` is a passed press coming back. The page takes presses in order, so the
  // ones passed before it were handled and are forgotten with it.
  bool handed_back(const GdkEventKey& event) {
    const auto found = std::ranges::find(keys_, Key{event.time, event.hardware_keycode});
    if (found == keys_.end()) return false;
    keys_.erase(keys_.begin(), std::next(found));
    return true;
  }

 private:
  struct Key {
    guint32 time = 0;
    guint16 keycode = 0;
    bool operator==(const Key&) const = default;
  };
  std::deque<Key> keys_;  // oldest first
};

}  // namespace wick
