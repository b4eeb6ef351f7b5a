#pragma once
// The link policy on the engine: every view's navigations and the new windows its pages ask
// for are routed by link_policy.h. Links that leave the app go to the desktop's default
// handler on a worker; pop-ups become child windows of the asking window.
#include "browsing/link_policy.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace wick {
class App;
}

namespace browsing {

class LinkRouter : public std::enable_shared_from_this<LinkRouter> {
 public:
  using FollowAppLink = std::function<void(wick::App&, const std::string& link)>;

  LinkRouter(wick::App& app, LinkRules rules, FollowAppLink follow_app_link);

  // Routes the navigations of `view` from now on; `app_window` for the app's own windows
  // (the configured ones), false for pop-ups. Its "create" handler comes after the shell's,
  // which stops refused pop-ups first.
  void install(WebKitWebView* view, bool app_window);

 private:
  struct PendingPopup;

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
  static gboolean on_popup_ready(WebKitWebView* popup, gpointer data);

  // Carries out a decision that sends the navigation elsewhere than the view; false for
  // "stay" and "popup", which the caller handles.
  bool act(Route route, const std::string& uri);
  WebKitWebView* open_popup(WebKitWebView* asking);
  // Decides a pending window.open once the page's window features are known; true when the
  // pop-up stays.
  bool settle(WebKitWebView* popup);

  wick::App& app_;
  LinkRules rules_;
  FollowAppLink follow_app_link_;
  unsigned popups_opened_ = 0;  // UI thread
};

}  // namespace browsing
