#include "browsing/offline_state.h"

namespace browsing {

OfflineStep offline_next(OfflineState state, OfflineEvent event) {
  using S = OfflineState;
  using E = OfflineEvent;
  switch (event) {
    case E::unreachable:
      // A failed retry keeps lengthening the pause; a new address starts over.
      return {.state = S::page_loading, .show_page = true, .reset_backoff = state != S::retrying, .stop_timer = true};
    case E::failed_otherwise:
      return {.state = state == S::retrying ? S::page_shown : state};
    case E::policy_interrupted:
      // A retry the engine dropped for a gateway's empty answer is still one.
      return {.state = state};
    case E::load_started:
      // Someone else's navigation takes over from the timer. The offline page's own load can
      // start while the view still has the previous page's address, so a start while that
      // page is expected is taken to be it.
      return {.state = state, .stop_timer = state == S::page_shown};
    case E::committed_failed_uri:
      if (state == S::page_loading) return {.state = S::page_shown};
      [[fallthrough]];
    case E::committed_elsewhere:
      if (state == S::online) return {.state = S::online};
      return {.state = S::online, .reset_backoff = true, .stop_timer = true};
    case E::retry:
      if (state == S::online) return {.state = S::online};
      return {.state = S::retrying, .stop_timer = true, .load_retry = true};
  }
  return {.state = state};
}

}  // namespace browsing
