#include "browsing/browsing.h"

#include "browsing/downloads.h"
#include "browsing/media_permissions.h"
#include "browsing/offline.h"
#include "browsing/preference_store.h"
#include "browsing/spelling.h"
#include "browsing/unread_badge.h"
#include "browsing/web_notifications.h"
#include "browsing/zoom_and_reload.h"
#include "context/context.h"
#include "deep_link/config.h"
#include "shell/app.h"
#include "shell/window.h"
#include "support/log.h"
#include "support/url/url.h"

#include <algorithm>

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

// Everything browsing keeps, made once the shell has its web context.
class Core {
 public:
  explicit Core(Options options) : options_(std::move(options)) {}

  void start(WebKitWebContext* context, wick::App& app) {
    if (router_) return;
    const auto rules = rules_for(app);
    const auto& config = app.config();
    router_ = std::make_shared<LinkRouter>(app, rules, options_.follow_app_link);
    auto notifications = std::make_shared<wick::Notifications>(config.product_name, config.identifier);
    downloads_ = std::make_shared<Downloads>(app, notifications);
    offline_ = std::make_shared<OfflinePages>();
    web_notifications_ = std::make_shared<WebNotifications>(app, notifications, rules.app_origin);
    auto preferences = open_preferences(app);
    media_ = std::make_shared<MediaPermissions>(preferences, rules.app_origin, config.product_name);
    zoom_ = std::make_shared<ZoomAndReload>(preferences);
    badge_ = std::make_shared<UnreadBadge>(config.identifier);
    downloads_->watch(context);
    web_notifications_->watch(context);
    enable_spelling(context);
  }

  void attach(WebKitWebView* view, const wick::Window& window, wick::App& app) {
    if (!router_) return;
    const auto& windows = app.config().windows;
    const bool app_window = std::ranges::any_of(windows, [&](const auto& w) { return w.label == window.label(); });
    if (app_window) offline_->install(view);  // first: its "Try again now" link is its own
    router_->install(view, app_window);
    downloads_->install(view);
    web_notifications_->install(view);
    media_->install(view);
    if (app_window) {
      zoom_->install(view);
      badge_->follow(view);
    }
  }

  void stop() {
    if (downloads_) downloads_->cancel_all();
  }

 private:
  Options options_;
  std::shared_ptr<LinkRouter> router_;
  std::shared_ptr<Downloads> downloads_;
  std::shared_ptr<OfflinePages> offline_;
  std::shared_ptr<WebNotifications> web_notifications_;
  std::shared_ptr<MediaPermissions> media_;
  std::shared_ptr<ZoomAndReload> zoom_;
  std::shared_ptr<UnreadBadge> badge_;
};

class Extension final : public wick::WebviewExtension {
 public:
  explicit Extension(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  void on_web_context(WebKitWebContext* context, wick::App& app) override { core_->start(context, app); }
  void on_webview(WebKitWebView* view, WebKitUserContentManager*, const wick::Window& window, wick::App& app) override {
    core_->attach(view, window, app);
  }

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
