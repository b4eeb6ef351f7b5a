// The user's activation: which presses give one, that the first thing started uses it up,
// and that it runs out; and which presses are the page's copies handed back.
#include "shell/user_activation.h"

#include "shell/passed_keys.h"

#include <gtest/gtest.h>

namespace wick {
namespace {

using namespace std::chrono_literals;
using Clock = UserActivation::Clock;

constexpr guint16 kKeyA = 38, kKeyB = 56, kEscape = 9, kControl = 37;

GdkEventKey key(guint keyval, guint16 keycode, bool modifier = false) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.keyval = keyval;
  event.hardware_keycode = keycode;
  event.is_modifier = modifier ? 1 : 0;
  return event;
}

const Clock::time_point t0{};

TEST(UserActivation, APressGivesOneThatTheFirstStartUsesUp) {
  UserActivation activation;
  EXPECT_FALSE(activation.take(t0));
  activation.button_pressed(t0);
  EXPECT_TRUE(activation.take(t0 + 1s));
  EXPECT_FALSE(activation.take(t0 + 1s));  // a second download, pop-up or link asks or is refused
  // Two presses are still one activation at a time, not a stock of them.
  activation.button_pressed(t0 + 2s);
  activation.button_pressed(t0 + 2s);
  EXPECT_TRUE(activation.take(t0 + 2s));
  EXPECT_FALSE(activation.take(t0 + 2s));
}

TEST(UserActivation, RunsOutAfterItsLifetime) {
  const struct {
    Clock::duration since;
    bool taken;
  } cases[] = {{0s, true}, {UserActivation::kLifetime - 1ms, true}, {UserActivation::kLifetime, false}, {8s, false}};
  for (const auto& c : cases) {
    UserActivation activation;
    activation.button_pressed(t0);
    EXPECT_EQ(activation.take(t0 + c.since), c.taken) << std::chrono::duration<double>(c.since).count();
    // A later press gives a fresh one whatever happened to the last.
    activation.key_pressed(key(GDK_KEY_a, kKeyA), t0 + 10s);
    EXPECT_TRUE(activation.take(t0 + 10s + c.since / 2));
  }
}

TEST(UserActivation, EscapeModifiersAndRepeatsGiveNone) {
  UserActivation activation;
  const auto escape = key(GDK_KEY_Escape, kEscape);
  activation.key_pressed(escape, t0);
  activation.key_released(escape);
  EXPECT_FALSE(activation.take(t0));

  // A shortcut's modifier: the app takes Ctrl+0 itself, so the page sees only Ctrl's press.
  const auto control = key(GDK_KEY_Control_L, kControl, true);
  activation.key_pressed(control, t0);
  EXPECT_FALSE(activation.take(t0));

  // A held key: its first press counts, its repeats (presses without a release) do not.
  const auto a = key(GDK_KEY_a, kKeyA);
  activation.key_pressed(a, t0);
  EXPECT_TRUE(activation.take(t0));
  for (int repeat = 0; repeat < 30; ++repeat) activation.key_pressed(a, t0 + 1s);
  EXPECT_FALSE(activation.take(t0 + 1s));
  // Another key pressed while it is held counts, and so does the first key pressed again.
  const auto b = key(GDK_KEY_b, kKeyB);
  activation.key_pressed(b, t0 + 2s);
  EXPECT_TRUE(activation.take(t0 + 2s));
  activation.key_released(b);
  activation.key_released(a);
  activation.key_pressed(a, t0 + 3s);
  EXPECT_TRUE(activation.take(t0 + 3s));

  // A key released in another window (the view lost the keyboard) counts when pressed again.
  activation.focus_lost();
  activation.key_pressed(a, t0 + 4s);
  EXPECT_TRUE(activation.take(t0 + 4s));
}

// A slow page hands presses back after later ones were passed on, and keeps those it handled.
TEST(PassedKeys, KnowsTheCopiesAPageHandsBackInAnyLag) {
  PassedKeys passed;
  auto a = key(GDK_KEY_a, kKeyA), b = key(GDK_KEY_b, kKeyB), escape = key(GDK_KEY_Escape, kEscape);
  a.time = 10, b.time = 11, escape.time = 12;
  for (const auto& press : {a, b, escape}) passed.passed(press);
  EXPECT_TRUE(passed.handed_back(b));  // a was the page's own
  EXPECT_FALSE(passed.handed_back(a));
  EXPECT_FALSE(passed.handed_back(b));  // a press comes back once
  EXPECT_TRUE(passed.handed_back(escape));
  // The same key pressed again is a new press.
  a.time = 20;
  EXPECT_FALSE(passed.handed_back(a));
  passed.passed(a);
  EXPECT_TRUE(passed.handed_back(a));
}

}  // namespace
}  // namespace wick
