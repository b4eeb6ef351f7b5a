// The offline page's states: what each event does in each state.
#include "browsing/offline_state.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

using S = OfflineState;
using E = OfflineEvent;

struct Transition {
  S from;
  E event;
  OfflineStep step;
};

std::string describe(const OfflineStep& s) {
  return "state " + std::to_string(static_cast<int>(s.state)) + " show " + std::to_string(s.show_page) + " reset " +
         std::to_string(s.reset_backoff) + " stop " + std::to_string(s.stop_timer) + " retry " +
         std::to_string(s.load_retry);
}

TEST(OfflineState, Transitions) {
  const Transition cases[] = {
      // A server out of reach shows the page; a new address starts the pauses over, a failed
      // retry keeps them growing.
      {S::online,
       E::unreachable,
       {.state = S::page_loading, .show_page = true, .reset_backoff = true, .stop_timer = true}},
      {S::retrying, E::unreachable, {.state = S::page_loading, .show_page = true, .stop_timer = true}},
      {S::page_shown,
       E::unreachable,
       {.state = S::page_loading, .show_page = true, .reset_backoff = true, .stop_timer = true}},
      // The page's own load commits at the failed address; a real page anywhere means online.
      {S::page_loading, E::committed_failed_uri, {.state = S::page_shown}},
      {S::page_loading, E::committed_elsewhere, {.state = S::online, .reset_backoff = true, .stop_timer = true}},
      {S::retrying, E::committed_failed_uri, {.state = S::online, .reset_backoff = true, .stop_timer = true}},
      {S::page_shown, E::committed_elsewhere, {.state = S::online, .reset_backoff = true, .stop_timer = true}},
      {S::online, E::committed_elsewhere, {.state = S::online}},
      // The timer, the network or "Try again now" retry only while the page is there.
      {S::page_shown, E::retry, {.state = S::retrying, .stop_timer = true, .load_retry = true}},
      {S::page_loading, E::retry, {.state = S::retrying, .stop_timer = true, .load_retry = true}},
      {S::retrying, E::retry, {.state = S::retrying, .stop_timer = true, .load_retry = true}},
      {S::online, E::retry, {.state = S::online}},
      // Someone else's navigation takes over from the timer; the page's own start does not.
      {S::page_shown, E::load_started, {.state = S::page_shown, .stop_timer = true}},
      {S::page_loading, E::load_started, {.state = S::page_loading}},
      {S::retrying, E::load_started, {.state = S::retrying}},
      // A retry that ends for another reason leaves the page up; one the engine dropped at a
      // policy decision (a gateway's empty answer, shown next) is still under way.
      {S::retrying, E::failed_otherwise, {.state = S::page_shown}},
      {S::retrying, E::policy_interrupted, {.state = S::retrying}},
      {S::online, E::failed_otherwise, {.state = S::online}},
  };
  for (const auto& c : cases) {
    const auto step = offline_next(c.from, c.event);
    EXPECT_EQ(describe(step), describe(c.step))
        << "from " << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
  }
}

}  // namespace
}  // namespace browsing
