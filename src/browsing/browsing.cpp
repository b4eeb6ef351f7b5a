#include "browsing/browsing.h"

#include "browsing/crash_recovery.h"
#include "browsing/downloads.h"
#include "browsing/engine_notifications.h"
#include "browsing/media_permissions.h"
#include "browsing/offline.h"
#include "browsing/page_keys.h"
#include "browsing/preference_store.h"
#include "browsing/spelling.h"
#include "browsing/unread_badge.h"
#include "browsing/web_notifications.h"
#include "browsing/zoom_and_reload.h"
#include "context/context.h"
#include "deep_link/config.h"
#include "shell/app.h"
#include "shell/view.h"
#include "support/log.h"
#include "support/url/url.h"

namespace browsing {
namespace {

LinkRules rules_for(const wick::App& app) {
  LinkRules rules;
  if (auto origin = support::url::parse(context::web_origin())) rules.app_origin = origin->origin();
  if (auto schemes = deep_link::configured_schemes(app.config().plugin_section("deep-link")); schemes && *schemes)
    rules.app_link_schemes = **schemes;
  return rules;
}

std::shared_ptr<PreferenceStore> open_preferences(wick::App& app) {
  auto path = preferences_path(app.config().identifier);
  if (!path) support::log::lib().warn("answers and zoom last only this run: {}", path.error().message);
  return PreferenceStore::open(path ? std::optional(*path) : std::nullopt, app.workers());
}

// Whether the configuration of the view's window turns the zoom keys on.
bool zoom_keys_of(const wick::View& view) {
  for (const auto& window : view.app().config().windows)
    if (window.label == view.label()) return window.zoom_hotkeys_enabled;
  return false;
}

// Everything browsing keeps, made once the shell has its web context.
class Core {
 public:
  explicit Core(Options options) : options_(std::move(options)) {}

  void start(WebKitWebContext* context, wick::App& app) {
    if (router_) return;
    const auto rules = rules_for(app);
    const auto& config = app.config();
    app_origin_ = rules.app_origin;
    router_ = std::make_shared<LinkRouter>(app, rules, options_.follow_app_link);
    const auto& notifications = app.notifications();
    downloads_ = std::make_shared<Downloads>(app, notifications);
    offline_ = std::make_shared<OfflinePages>();
    web_notifications_ = std::make_shared<WebNotifications>(notifications, rules.app_origin);
    // A service worker's notification has no view: a click on it brings the main window forward.
    engine_notifications_ = std::make_unique<EngineNotifications>(notifications, [&app] {
      if (auto window = app.main_window()) {
        window->show();
        window->set_focus();
      }
    });
    auto preferences = open_preferences(app);
    media_ = std::make_shared<MediaPermissions>(preferences, rules.app_origin, config.product_name);
    zoom_ = std::make_shared<ZoomAndReload>(preferences);
    badge_ = std::make_shared<UnreadBadge>(config.identifier);
    downloads_->watch(context);
    web_notifications_->watch(context);
  }

  // Each part at its stage of the view's pipeline: the offline page takes its own "Try again
  // now" link before the link policy sees it, and the link policy refuses before anything is
  // downloaded. Pop-ups get no offline page, page keys or unread count; every view recovers
  // from the end of its web process, and the first key typed in any view starts spell checking.
  void attach(wick::View& view) {
    if (!router_) return;
    if (view.app_window()) view.add(wick::Stage::error_page, offline_->handler_for(view));
    view.add(wick::Stage::recovery, make_crash_recovery(view.app().config().product_name));
    view.add(wick::Stage::routing, router_->handler_for(view));
    view.add(wick::Stage::downloads, downloads_->handler_for(view));
    view.add(wick::Stage::notifications, web_notifications_->handler_for(view));
    view.add(wick::Stage::media, media_->handler_for(view));
    view.add(wick::Stage::spelling, spelling_handler());
    if (view.app_window()) {
      view.add(wick::Stage::input, make_page_keys(view, zoom_, app_origin_, zoom_keys_of(view)));
      view.add(wick::Stage::observers, badge_->handler_for(view));
    }
  }

  void stop() {
    if (downloads_) downloads_->cancel_all();
  }

 private:
  Options options_;
  std::string app_origin_;
  std::shared_ptr<LinkRouter> router_;
  std::shared_ptr<Downloads> downloads_;
  std::shared_ptr<OfflinePages> offline_;
  std::shared_ptr<WebNotifications> web_notifications_;
  std::unique_ptr<EngineNotifications> engine_notifications_;
  std::shared_ptr<MediaPermissions> media_;
  std::shared_ptr<ZoomAndReload> zoom_;
  std::shared_ptr<UnreadBadge> badge_;
};

class Extension final : public wick::WebviewExtension {
 public:
  explicit Extension(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  void on_web_context(WebKitWebContext* context, wick::App& app) override { core_->start(context, app); }
  void on_webview(wick::View& view, WebKitUserContentManager*) override { core_->attach(view); }

 private:
  std::shared_ptr<Core> core_;
};

class Plugin final : public wick::Plugin {
 public:
  explicit Plugin(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::string_view name() const override { return "browsing"; }
  void on_exit(wick::App&) override { core_->stop(); }

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace

Parts make_browsing(Options options) {
  auto core = std::make_shared<Core>(std::move(options));
  return {std::make_unique<Plugin>(core), std::make_unique<Extension>(core)};
}

}  // namespace browsing
