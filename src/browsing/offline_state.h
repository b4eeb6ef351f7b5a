#pragma once
// The offline page's life in one view, as states and a pure transition function; the engine
// glue (offline.cpp) feeds it what the view reports and carries out the step it returns.
//
//   online ──unreachable──► page_loading ──committed at the failed address──► page_shown
//   page_shown / page_loading ──retry (timer, network, "Try again now")──► retrying
//   retrying ──unreachable──► page_loading (the pause keeps growing)
//   retrying / page_shown / page_loading ──another page committed──► online
namespace browsing {

enum class OfflineState {
  online,        // the view shows (or is loading) a real page
  page_loading,  // the offline page is on its way: its own load has yet to commit
  page_shown,    // the offline page is up; a timer or the network may retry
  retrying,      // a retry of the failed address is under way
};

enum class OfflineEvent {
  unreachable,           // a top-frame load failed for want of the server: show the page
  failed_otherwise,      // a top-frame load failed for another reason (cancelled, replaced, …)
  policy_interrupted,    // a load the engine stopped at a policy decision (a gateway's empty answer)
  load_started,          // a load started in the view
  committed_failed_uri,  // a load committed at the failed address
  committed_elsewhere,   // a load committed anywhere else
  retry,                 // the retry timer fired, the network came back, or "Try again now"
};

struct OfflineStep {
  OfflineState state;
  bool show_page = false;      // load the offline page for the failed address (and start its timer)
  bool reset_backoff = false;  // the next pause is the first one again
  bool stop_timer = false;
  bool load_retry = false;  // load the failed address again
};

OfflineStep offline_next(OfflineState state, OfflineEvent event);

// Whether the offline page shows the "Try again now" link as a live one: once it is up, and
// while a retry it started is under way.
inline bool offline_page_is_up(OfflineState state) {
  return state == OfflineState::page_shown || state == OfflineState::retrying;
}

}  // namespace browsing
