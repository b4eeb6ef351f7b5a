/*
 * Holds at most one activation, as a time stamp that presses overwrite and take() clears even when
 * it has expired.
 */
#include "shell/user_activation.h"

#include <utility>

namespace wick {

void UserActivation::button_pressed(Clock::time_point now) { given_at_ = now; }

void UserActivation::key_pressed(const GdkEventKey& key, Clock::time_point now) {
  const bool repeat = held_key_ == key.hardware_keycode;
  // Recorded before the return below, so a modifier or Escape also replaces the held key.
  held_key_ = key.hardware_keycode;
  if (repeat || key.is_modifier || key.keyval == GDK_KEY_Escape) return;
  given_at_ = now;
}

void UserActivation::key_released(const GdkEventKey& key) {
  if (held_key_ == key.hardware_keycode) held_key_.reset();
}

bool UserActivation::take(Clock::time_point now) {
  const auto given_at = std::exchange(given_at_, std::nullopt);
  return given_at && now - *given_at < kLifetime;
}

}  // namespace wick
