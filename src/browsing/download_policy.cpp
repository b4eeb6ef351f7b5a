/*
 * Checks the user's action first, so origins count only without one.
 */
#include "browsing/download_policy.h"

namespace browsing {

DownloadStart download_start(bool user_started, std::string_view initiator_origin, std::string_view page_origin) {
  if (user_started) return DownloadStart::proceed;
  // With an empty page origin, any known initiator is refused.
  if (!initiator_origin.empty() && initiator_origin != page_origin) return DownloadStart::refuse;
  return DownloadStart::ask;
}

}  // namespace browsing
