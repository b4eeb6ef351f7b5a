#pragma once
// When an app window's page cannot be reached (no network, no server, a gateway error with
// no page of its own, a certificate the app does not trust) the window shows the offline
// page instead of the engine's one-line error, and goes back to the address that failed by
// itself: after a growing pause, and at once when the network comes back. A certificate
// error is never retried by itself. UI thread only.
#include <webkit2/webkit2.h>

#include <memory>
#include <set>

namespace browsing {

class OfflinePages : public std::enable_shared_from_this<OfflinePages> {
 public:
  OfflinePages();
  ~OfflinePages();
  OfflinePages(const OfflinePages&) = delete;
  OfflinePages& operator=(const OfflinePages&) = delete;

  // Watches `view` from now on. Its decide-policy handler must come before the link policy's:
  // it takes the offline page's own "Try again now" link.
  void install(WebKitWebView* view);

  struct View;

 private:
  void network_changed(bool available);

  GNetworkMonitor* monitor_ = nullptr;  // the process's default monitor, not owned
  unsigned long monitor_handler_ = 0;
  std::set<View*> offline_;  // views that show the page and retry by themselves
};

}  // namespace browsing
