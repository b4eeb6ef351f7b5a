#include "browsing/navigation.h"

#include "opener/open.h"
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <fmt/format.h>

namespace browsing {
namespace {

// What the link policy reads of a navigation. A redirect continues whatever started it, so a
// clicked link that the server redirects to an identity provider is not a click there.
Navigation navigation_of(const wick::NavigationFacts& facts) {
  return {.uri = facts.target, .link_clicked = facts.link_clicked(), .form = facts.form()};
}

// Whether the user asked for what a page starts outside itself: the engine says a click or
// key press is behind it, and that press has not started anything yet. A browser's pop-up
// rule: one start per activation, the first start takes it. Logs a refusal once.
bool user_asked(wick::View& view, const wick::NavigationFacts& facts) {
  const char* refusal = !facts.user_gesture ? "no click or key press of the user started it"
                        : !view.take_activation()
                            ? "the user's last click or key press started something already or ran out"
                            : nullptr;
  if (refusal == nullptr) return true;
  const auto from = facts.initiator_origin.empty() ? std::string() : " from " + facts.initiator_origin;
  support::log::lib().warn("refused {}{}{}: {}", facts.new_window ? "a new window for " : "",
                           support::log::excerpt(facts.target), from, refusal);
  return false;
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

// Once the engine is done with the signal that decided it.
void close_later(WebKitWebView* popup) {
  wick::ui::post([weak = std::make_shared<support::GWeak<WebKitWebView>>(popup)] {
    if (auto view = weak->get()) gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view.get())));
  });
}

}  // namespace

class LinkRouter::Handler final : public wick::ViewHandler {
 public:
  explicit Handler(std::shared_ptr<LinkRouter> router) : router_(std::move(router)) {}

  wick::Decision on_navigation(wick::View& view, const wick::NavigationFacts& facts) override {
    if (!settle(view)) return wick::Decision::ignore;
    const auto route = route_in_view(router_->rules_, navigation_of(facts), view.app_window());
    if (starts_outside(route) && !user_asked(view, facts)) return wick::Decision::ignore;
    return router_->act(route, facts.target) ? wick::Decision::ignore : wick::Decision::pass;
  }

  // A link with a download attribute never gets here: the engine downloads it first.
  wick::Decision on_response(wick::View&, const wick::ResponseFacts& facts) override {
    if (!facts.main_frame || !refused_as_document(facts.uri)) return wick::Decision::pass;
    support::log::lib().warn("refused a navigation to {}", support::log::excerpt(facts.uri));
    return wick::Decision::ignore;
  }

  // Every new window is a pop-up to the rule above, whatever it turns out to be.
  wick::NewWindow on_new_window(wick::View& view, const wick::NavigationFacts& facts) override {
    if (!user_asked(view, facts)) return wick::NewWindow::refuse();
    const auto navigation = navigation_of(facts);
    if (needs_window_features(navigation)) {
      WebKitWebView* popup = router_->open_popup(view);
      if (popup == nullptr) return wick::NewWindow::refuse();
      if (auto* handler = wick::View::of(popup)->handler<Handler>(wick::Stage::routing))
        handler->pending_ = std::make_unique<Pending>(facts.target, navigation, view.web_view());
      return wick::NewWindow::open(popup);
    }
    const auto route = route_new_window(router_->rules_, navigation, false);
    if (route == Route::popup) {
      WebKitWebView* popup = router_->open_popup(view);
      return popup != nullptr ? wick::NewWindow::open(popup) : wick::NewWindow::refuse();
    }
    // The view loads it on the user's behalf: the click that asked for the window is spent.
    if (route == Route::stay)
      view.load_as_shell(facts.target);
    else
      router_->act(route, facts.target);
    return wick::NewWindow::refuse();
  }

  wick::Decision on_ready_to_show(wick::View& view) override {
    return settle(view) ? wick::Decision::pass : wick::Decision::ignore;
  }

  // "Open Link in Browser" beside "Copy Link Location" for a web link. The user picks it from
  // the app's own menu, which no page script reaches, so the desktop's opener gets the link
  // as for a click on a link that leaves the app.
  void on_context_menu(wick::View&, WebKitContextMenu* menu, WebKitHitTestResult* hit) override {
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    auto url = support::url::parse(link != nullptr ? link : "");
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return;
    auto action = support::GRef<GSimpleAction>::adopt(g_simple_action_new("open-link-in-browser", nullptr));
    support::connect<void(GSimpleAction*, GVariant*)>(
        action.get(), "activate", [router = router_->weak_from_this(), uri = url->href()](GSimpleAction*, GVariant*) {
          if (auto live = router.lock()) live->act(Route::open_outside, uri);
        });
    gint position = 0;
    for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next, ++position)
      if (webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)) ==
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD) {
        ++position;
        break;
      }
    webkit_context_menu_insert(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), "Open Link in Browser", nullptr),
        position);
  }

 private:
  // Decides a pending window.open once the page's window features are known; true when the
  // pop-up stays.
  bool settle(wick::View& popup) {
    // Its page loads nothing, whenever the engine asks: the link went elsewhere.
    if (dropped_) return false;
    const auto pending = std::move(pending_);
    if (!pending) return true;
    const auto asking = pending->asking.get();
    auto* asking_view = asking ? wick::View::of(asking.get()) : nullptr;
    const auto route = route_new_window(router_->rules_, pending->navigation, asked_for_popup(popup.web_view()));
    if (route == Route::popup) return true;
    if (route == Route::stay && asking_view != nullptr)
      asking_view->load_as_shell(pending->uri);
    else
      router_->act(route, pending->uri);
    dropped_ = true;
    close_later(popup.web_view());
    return false;
  }

  std::shared_ptr<LinkRouter> router_;
  // A window.open whose fate waits for the page's window features, and the view that asked.
  struct Pending {
    Pending(std::string target, const Navigation& asked, WebKitWebView* asking_view)
        : uri(std::move(target)), navigation(asked), asking(asking_view) {
      navigation.uri = uri;
    }
    std::string uri;
    Navigation navigation;
    support::GWeak<WebKitWebView> asking;
  };
  std::unique_ptr<Pending> pending_;
  bool dropped_ = false;  // a view that never becomes a pop-up
};

LinkRouter::LinkRouter(wick::App& app, LinkRules rules, FollowAppLink follow_app_link)
    : app_(app), rules_(std::move(rules)), follow_app_link_(std::move(follow_app_link)) {}

std::unique_ptr<wick::ViewHandler> LinkRouter::handler_for(wick::View&) {
  return std::make_unique<Handler>(shared_from_this());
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

WebKitWebView* LinkRouter::open_popup(wick::View& asking) {
  auto window = std::dynamic_pointer_cast<wick::WebviewWindow>(asking.window());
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
  support::log::lib().info("window `{}` opens pop-up `{}`", asking.label(), config.label);
  return window->open_popup(config);
}

}  // namespace browsing
