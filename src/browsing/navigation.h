#pragma once
// The link policy on the engine: every view's navigations and the new windows its pages ask
// for are routed by link_policy.h. Links that leave the app go to the desktop's default
// handler on a worker; pop-ups become child windows of the asking window.
#include "browsing/link_policy.h"
#include "shell/view_handler.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wick {
class App;
}

namespace browsing {

class LinkRouter : public std::enable_shared_from_this<LinkRouter> {
 public:
  using FollowAppLink = std::function<void(wick::App&, const std::string& link)>;

  LinkRouter(wick::App& app, LinkRules rules, FollowAppLink follow_app_link);

  // The routing handler of one view: the app's own windows (the configured ones) and pop-ups
  // follow different rules (View::app_window).
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);

 private:
  class Handler;

  // Carries out a decision that sends the navigation elsewhere than the view; false for
  // "stay" and "popup", which the caller handles.
  bool act(Route route, const std::string& uri);
  WebKitWebView* open_popup(wick::View& asking);

  wick::App& app_;
  LinkRules rules_;
  FollowAppLink follow_app_link_;
  unsigned popups_opened_ = 0;  // UI thread
};

}  // namespace browsing
