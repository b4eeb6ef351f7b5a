#pragma once
// The user's activation of a view, counted as browsers count it for pop-ups and downloads
// (transient activation, which the first thing it starts uses up): a press of a mouse button,
// or a key press that starts something in a browser, gives one; it lasts kLifetime. Keys
// that give none: Escape (the user backing out), a modifier on its own (the first half of a
// shortcut), a key held down (its repeats), and a key the app took as its own shortcut (the
// caller does not pass those). Pure, with the clock passed in; the view feeds it its events.
#include <gdk/gdk.h>

#include <chrono>
#include <optional>

namespace wick {

class UserActivation {
 public:
  using Clock = std::chrono::steady_clock;
  // As long as browsers keep one: long enough for a page that asks its server before it
  // acts, too short for a click the page kept to be spent on something the user never saw.
  static constexpr std::chrono::seconds kLifetime{5};

  void button_pressed(Clock::time_point now);
  // A key press the app did not take.
  void key_pressed(const GdkEventKey& key, Clock::time_point now);
  void key_released(const GdkEventKey& key);
  // The view lost the keyboard: a key held now is released elsewhere.
  void focus_lost() { held_key_.reset(); }

  // True when there is an activation given within kLifetime before `now`, which it uses up.
  bool take(Clock::time_point now);

 private:
  std::optional<Clock::time_point> given_at_;
  // The key pressed last and not released yet: the display repeats only the last key
  // pressed, as presses without releases.
  std::optional<guint16> held_key_;
};

}  // namespace wick
