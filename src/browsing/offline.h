#pragma once
// When an app window's page cannot be reached (no network, no server, a gateway error with
// no page of its own, a certificate the app does not trust) the window shows the offline
// page instead of the engine's one-line error, and goes back to the address that failed by
// itself: after a growing pause, which waits while no window can be seen, and at once when
// the network comes back. A certificate error is never retried by itself. The states are in
// offline_state.h. UI thread only.
#include "shell/view_handler.h"

#include <gio/gio.h>

#include <memory>
#include <set>

namespace browsing {

class OfflinePages : public std::enable_shared_from_this<OfflinePages> {
 public:
  OfflinePages();
  ~OfflinePages();
  OfflinePages(const OfflinePages&) = delete;
  OfflinePages& operator=(const OfflinePages&) = delete;

  // The error-page handler of one of the app's windows.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);

  class Handler;

 private:
  void network_changed(bool available);

  GNetworkMonitor* monitor_ = nullptr;  // the process's default monitor, not owned
  unsigned long monitor_handler_ = 0;
  std::set<Handler*> retrying_;  // views that show the page and retry by themselves
};

}  // namespace browsing
