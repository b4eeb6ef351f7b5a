/*
 * Checks the limit on notifications per origin with made-up times in microseconds, so nothing
 * waits on a real clock.
 */
#include "browsing/notification_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace browsing {
namespace {

constexpr std::int64_t kSecond = 1'000'000;

TEST(NotificationRate, ABurstGetsAFewTurnsAndWaitsForTheWindow) {
  NotificationRate rate;
  int shown = 0;
  // Calls come 1 ms apart, so the turns at 0, 1 and 2 ms use up the burst. The next is free when
  // the first is 5 s old.
  for (int i = 0; i < 100; ++i) shown += rate.take_turn("https://app.vantle.test", i * 1000);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(rate.next_turn("https://app.vantle.test", 100'000), 5 * kSecond);
  EXPECT_FALSE(rate.take_turn("https://app.vantle.test", 5 * kSecond - 1));
  EXPECT_TRUE(rate.take_turn("https://app.vantle.test", 5 * kSecond));
  // Each origin has turns of its own.
  EXPECT_EQ(rate.next_turn("https://other.example", 7), 7);
  EXPECT_TRUE(rate.take_turn("https://other.example", 7));
}

TEST(NotificationRate, NoWindowOfTheLengthEverHoldsMoreThanTheBurst) {
  NotificationRate rate;
  std::vector<std::int64_t> taken;
  for (std::int64_t now = 0; now < 60 * kSecond; now += kSecond / 10)
    if (rate.take_turn("https://app.vantle.test", now)) taken.push_back(now);
  // Turns fall at 0, 0.1 and 0.2 s, then from 5 s on again: 12 windows of three.
  EXPECT_EQ(taken.size(), 36u);  // three per five seconds
  for (std::size_t i = NotificationRate::kBurst; i < taken.size(); ++i)
    EXPECT_GE(taken[i] - taken[i - NotificationRate::kBurst], NotificationRate::kWindow);
}

}  // namespace
}  // namespace browsing
