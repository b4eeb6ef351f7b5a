#include "browsing/navigation.h"

#include "browsing/weak_view.h"
#include "opener/open.h"
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/webview_extension.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "support/log.h"

#include <fmt/format.h>

namespace browsing {
namespace {

constexpr char kViewKey[] = "browsing-link-router";
constexpr char kPendingKey[] = "browsing-pending-popup";
constexpr char kDroppedKey[] = "browsing-dropped-popup";  // a view that never becomes a pop-up

// What the router keeps on each view it routes, for as long as the view lives.
struct ViewState {
  std::shared_ptr<LinkRouter> router;
  bool app_window;
};

// A navigation as the engine describes it. A redirect continues whatever started it, so a
// clicked link that the server redirects to an identity provider is not a click there.
struct EngineNavigation {
  std::string uri;
  Navigation navigation;
};

EngineNavigation describe(WebKitNavigationAction* action) {
  EngineNavigation out;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  out.uri = uri != nullptr ? uri : "";
  const auto type = webkit_navigation_action_get_navigation_type(action);
  out.navigation.link_clicked =
      type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && !webkit_navigation_action_is_redirect(action);
  out.navigation.user_gesture = webkit_navigation_action_is_user_gesture(action);
  out.navigation.form =
      type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  out.navigation.uri = out.uri;
  return out;
}

// Whether the page asked for a window of its own ("width=…,height=…", as sign-in pop-ups
// do). The engine gives the new window the size the page named, and otherwise the size the
// window already has; the bar flags it reports tell nothing apart.
bool asked_for_popup(WebKitWebView* popup) {
  GdkRectangle asked{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &asked);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(popup))), &width, &height);
  return asked.width != width || asked.height != height;
}

// A window.open whose fate waits for the page's window features, and the view that asked.
struct Pending {
  std::string uri;
  Navigation navigation;
  WeakView asking;
};

// Once the engine is done with the signal that decided it.
void close_later(WebKitWebView* popup) {
  wick::ui::post([weak = std::make_shared<WeakView>(popup)] {
    if (auto view = weak->get()) gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view.get())));
  });
}

}  // namespace

LinkRouter::LinkRouter(wick::App& app, LinkRules rules, FollowAppLink follow_app_link)
    : app_(app), rules_(std::move(rules)), follow_app_link_(std::move(follow_app_link)) {}

void LinkRouter::install(WebKitWebView* view, bool app_window) {
  auto* state = new ViewState{shared_from_this(), app_window};
  g_object_set_data_full(G_OBJECT(view), kViewKey, state, [](gpointer data) { delete static_cast<ViewState*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(on_create), state);
  // Before the shell's own handler, which shows the window.
  if (!app_window) g_signal_connect(view, "ready-to-show", G_CALLBACK(on_popup_ready), state);
}

gboolean LinkRouter::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A link with a download attribute never gets here: the engine downloads it first.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || uri == nullptr ||
        !refused_as_document(uri))
      return FALSE;
    support::log::lib().warn("refused a navigation to {}", support::log::excerpt(uri));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto& state = *static_cast<ViewState*>(data);
  auto& self = *state.router;
  if (!self.settle(view)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const auto described =
      describe(webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
  const auto route = route_in_view(self.rules_, described.navigation, state.app_window);
  if (!self.act(route, described.uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* LinkRouter::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto& self = *static_cast<ViewState*>(data)->router;
  const auto described = describe(action);
  if (needs_window_features(described.navigation)) {
    WebKitWebView* popup = self.open_popup(view);
    if (popup == nullptr) return nullptr;
    auto* pending = new Pending{described.uri, described.navigation, WeakView(view)};
    pending->navigation.uri = pending->uri;
    g_object_set_data_full(G_OBJECT(popup), kPendingKey, pending, [](gpointer p) { delete static_cast<Pending*>(p); });
    return GTK_WIDGET(popup);
  }
  const auto route = route_new_window(self.rules_, described.navigation, false);
  if (route == Route::popup) return GTK_WIDGET(self.open_popup(view));
  if (route == Route::stay)
    webkit_web_view_load_uri(view, described.uri.c_str());
  else
    self.act(route, described.uri);
  return nullptr;
}

gboolean LinkRouter::on_popup_ready(WebKitWebView* popup, gpointer data) {
  if (!static_cast<ViewState*>(data)->router->settle(popup)) g_signal_stop_emission_by_name(popup, "ready-to-show");
  return FALSE;
}

bool LinkRouter::settle(WebKitWebView* popup) {
  // Its page loads nothing, whenever the engine asks: the link went elsewhere.
  if (g_object_get_data(G_OBJECT(popup), kDroppedKey) != nullptr) return false;
  std::unique_ptr<Pending> pending(static_cast<Pending*>(g_object_steal_data(G_OBJECT(popup), kPendingKey)));
  if (!pending) return true;
  const auto asking = pending->asking.get();
  const auto route = route_new_window(rules_, pending->navigation, asked_for_popup(popup));
  if (route == Route::popup) return true;
  if (route == Route::stay && asking)
    webkit_web_view_load_uri(asking.get(), pending->uri.c_str());
  else
    act(route, pending->uri);
  g_object_set_data(G_OBJECT(popup), kDroppedKey, popup);
  close_later(popup);
  return false;
}

bool LinkRouter::act(Route route, const std::string& uri) {
  auto& log = support::log::lib();
  switch (route) {
    case Route::stay:
    case Route::popup:
      return false;
    case Route::open_outside:
      log.info("opening {} outside the app", support::log::excerpt(uri));
      app_.workers().submit([uri] {
        if (auto started = opener::open_with_default_opener(uri); !started)
          support::log::lib().warn("no opener started for {}: {}", support::log::excerpt(uri), started.error().message);
      });
      return true;
    case Route::app_link:
      // Once the engine is done with this decision: following the link navigates a window.
      wick::ui::post([self = weak_from_this(), uri] {
        if (auto router = self.lock()) router->follow_app_link_(router->app_, uri);
      });
      return true;
    case Route::refuse:
      log.warn("refused a navigation to {}", support::log::excerpt(uri));
      return true;
  }
  return true;
}

WebKitWebView* LinkRouter::open_popup(WebKitWebView* asking) {
  const char* label = wick::window_label_of(asking);
  auto window = std::dynamic_pointer_cast<wick::WebviewWindow>(app_.window(label != nullptr ? label : ""));
  if (!window) return nullptr;
  context::WindowConfig config;
  config.label = fmt::format("popup-{}", ++popups_opened_);
  config.title = app_.config().product_name;
  if (!app_.config().windows.empty()) {
    const auto& main = app_.config().windows.front();
    config.user_agent = main.user_agent;
    config.javascript_disabled = main.javascript_disabled;
    config.devtools = main.devtools;
  }
  // A pop-up that names no size of its own starts as large as the window that opened it.
  int width = 0, height = 0;
  gtk_window_get_size(window->gtk_window(), &width, &height);
  config.width = width;
  config.height = height;
  config.visible = false;
  support::log::lib().info("window `{}` opens pop-up `{}`", label, config.label);
  return window->open_popup(config);
}

}  // namespace browsing
