#pragma once
// The page a window shows when the web app cannot be reached, in the look of the loading
// page: what happened in one sentence, whether the app keeps trying, and a link to try at
// once. It has no script. Every text that comes from the failed address is escaped.
#include "browsing/load_errors.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace browsing {

struct Unreachable {
  std::string headline;
  std::string detail;    // one sentence
  bool retrying = true;  // false: the app will not try again by itself
};

// Why a load of a page on `host` failed.
Unreachable unreachable_for(std::string_view host, UnreachableKind kind);
// A certificate the app does not trust (flags as GTlsCertificateFlags): never retried.
Unreachable unreachable_for_certificate(std::string_view host, unsigned tls_flags);
// A gateway's error status (502, 503, 504) with no page of its own.
Unreachable unreachable_for_status(std::string_view host, unsigned status);

// The whole page; `retry_uri` is where "Try again now" leads.
std::string render_offline_page(const Unreachable& what, std::string_view retry_uri);

// A page of the app's own in the offline page's look; every text is escaped.
struct StatusPage {
  bool busy = false;  // the loader moves: the app is still at it
  std::string headline;
  std::string detail;  // one sentence
  std::string status;  // a few words before the link
  std::string link_label;
  std::string link;
};
std::string render_status_page(const StatusPage& page);

// `text` safe inside HTML text and quoted attribute values.
std::string escape_html(std::string_view text);

}  // namespace browsing
