#include "browsing/offline.h"

#include "browsing/backoff.h"
#include "browsing/offline_page.h"
#include "browsing/weak_view.h"
#include "shell/ui_thread.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <string>

namespace browsing {
namespace {

constexpr char kViewKey[] = "browsing-offline";

// Errors that are no sign of an unreachable server: a load replaced or stopped, a policy
// decision (a download, a refused navigation), an address the engine cannot load at all.
bool is_unreachable(const GError* error) {
  if (error == nullptr) return false;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR)
    return false;
  if (error->domain == WEBKIT_NETWORK_ERROR)
    return error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  return !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Only web pages get the offline page; the host names the server in its sentence.
std::optional<std::string> web_host(const char* uri) {
  auto parsed = support::url::parse(uri != nullptr ? uri : "");
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  return parsed->hostname();
}

bool is_gateway_error(unsigned status) { return status == 502 || status == 503 || status == 504; }

}  // namespace

struct OfflinePages::View {
  WebKitWebView* view;  // owns this
  std::weak_ptr<OfflinePages> pages;
  std::string failed_uri;
  bool showing = false;         // the offline page is up or on its way
  bool auto_retry = false;      // retried by the timer and the network monitor
  bool expecting_page = false;  // the offline page's own load has yet to commit
  bool retrying = false;        // the load under way is a retry
  Backoff backoff;
  guint timer = 0;

  ~View() {
    stop_timer();
    if (auto owner = pages.lock()) owner->offline_.erase(this);
  }

  void stop_timer() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
  }

  void show(const std::string& uri, const Unreachable& what) {
    // A failed retry keeps lengthening the pause; a new address starts over.
    if (!retrying) backoff.reset();
    retrying = false;
    stop_timer();
    failed_uri = uri;
    showing = true;
    auto_retry = what.retrying;
    expecting_page = true;
    support::log::lib().info("showing the offline page for {}: {}", support::log::excerpt(uri), what.detail);
    const auto page = render_offline_page(what, uri);
    webkit_web_view_load_alternate_html(view, page.c_str(), uri.c_str(), "about:blank");
    if (auto owner = pages.lock()) {
      if (auto_retry)
        owner->offline_.insert(this);
      else
        owner->offline_.erase(this);
    }
    if (!auto_retry) return;
    const auto delay = backoff.next();
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count() * 1000),
        [](gpointer data) -> gboolean {
          auto& self = *static_cast<View*>(data);
          self.timer = 0;
          self.retry();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  void retry() {
    if (!showing) return;
    stop_timer();
    retrying = true;
    support::log::lib().info("retrying {}", support::log::excerpt(failed_uri));
    webkit_web_view_load_uri(view, failed_uri.c_str());
  }

  // The page the user sees is a real one again.
  void back_online() {
    showing = false;
    retrying = false;
    stop_timer();
    backoff.reset();
    if (auto owner = pages.lock()) owner->offline_.erase(this);
  }
};

OfflinePages::OfflinePages() : monitor_(g_network_monitor_get_default()) {
  monitor_handler_ = support::connect<void(GNetworkMonitor*, gboolean)>(
      monitor_, "network-changed", [this](GNetworkMonitor*, gboolean available) { network_changed(available); });
}

OfflinePages::~OfflinePages() { g_signal_handler_disconnect(monitor_, monitor_handler_); }

void OfflinePages::network_changed(bool available) {
  if (!available) return;
  // A retry that fails again puts the view back with a new page.
  const auto views = offline_;
  for (auto* view : views) {
    support::log::lib().info("the network changed; retrying at once");
    view->retry();
  }
}

void OfflinePages::install(WebKitWebView* view) {
  auto* state = new View{view, weak_from_this()};
  g_object_set_data_full(G_OBJECT(view), kViewKey, state, [](gpointer data) { delete static_cast<View*>(data); });

  support::connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
      view, "load-failed", [state](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error) -> gboolean {
        auto& self = *state;
        const auto host = web_host(uri);
        if (!host || !is_unreachable(error)) {
          // A retry the engine dropped for a gateway's empty answer is still one.
          if (error == nullptr || error->domain != WEBKIT_POLICY_ERROR) self.retrying = false;
          return FALSE;
        }
        self.show(uri, unreachable_for_error(*host, error));
        return TRUE;
      });
  support::connect<gboolean(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags)>(
      view, "load-failed-with-tls-errors",
      [state](WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags) -> gboolean {
        auto& self = *state;
        const auto host = web_host(uri);
        if (!host) return FALSE;
        self.show(uri, unreachable_for_certificate(*host, flags));
        return TRUE;
      });
  support::connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [state](WebKitWebView* v, WebKitLoadEvent event) {
        auto& self = *state;
        if (!self.showing) return;
        if (event == WEBKIT_LOAD_STARTED) {
          // The offline page's own load can start while the view still has the previous
          // page's address, so a start while that page is expected is taken to be it.
          if (!self.expecting_page && !self.retrying) self.stop_timer();  // someone else's navigation takes over
        } else if (event == WEBKIT_LOAD_COMMITTED) {
          const char* now = webkit_web_view_get_uri(v);
          if (self.expecting_page && now != nullptr && self.failed_uri == now)
            self.expecting_page = false;
          else
            self.back_online();
        }
      });
  support::connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [state](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
        auto& self = *state;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          // "Try again now" on the offline page, whatever origin the failed page had.
          auto* action =
              webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          if (!self.showing || self.expecting_page || uri == nullptr || self.failed_uri != uri ||
              webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return FALSE;
          webkit_policy_decision_ignore(decision);
          self.retry();
          return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        auto* response = webkit_response_policy_decision_get_response(response_decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision) ||
            !is_gateway_error(webkit_uri_response_get_status_code(response)) ||
            webkit_uri_response_get_content_length(response) != 0)
          return FALSE;
        const std::string uri = webkit_uri_response_get_uri(response);
        const auto host = web_host(uri.c_str());
        if (!host) return FALSE;
        const auto what = unreachable_for_status(*host, webkit_uri_response_get_status_code(response));
        webkit_policy_decision_ignore(decision);
        // After the engine has dropped the empty answer's load.
        wick::ui::post([weak = std::make_shared<WeakView>(self.view), uri, what] {
          if (auto live = weak->get())
            if (auto* owner = static_cast<View*>(g_object_get_data(G_OBJECT(live.get()), kViewKey)))
              owner->show(uri, what);
        });
        return TRUE;
      });
}

}  // namespace browsing
