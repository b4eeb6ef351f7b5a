#include "browsing/offline.h"

#include "browsing/backoff.h"
#include "browsing/load_errors.h"
#include "browsing/offline_page.h"
#include "browsing/offline_state.h"
#include "browsing/origin_probe.h"
#include "shell/app.h"
#include "shell/timer.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <memory>
#include <string>

namespace browsing {
namespace {

// Only web pages get the offline page; the host names the server in its sentence.
std::optional<std::string> web_host(const std::string& uri) {
  auto parsed = support::url::parse(uri);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return std::nullopt;
  return parsed->hostname();
}

bool is_gateway_error(unsigned status) { return status == 502 || status == 503 || status == 504; }

}  // namespace

class OfflinePages::Handler final : public wick::ViewHandler {
 public:
  Handler(wick::View& view, std::weak_ptr<OfflinePages> pages)
      : view_(view), pages_(std::move(pages)), probes_(support::GRef<GCancellable>::adopt(g_cancellable_new())) {}
  ~Handler() override {
    g_cancellable_cancel(probes_.get());
    stop_timer();
    if (auto owner = pages_.lock()) owner->retrying_.erase(this);
  }

  void retry() { step(OfflineEvent::retry); }

  wick::Decision on_navigation(wick::View&, const wick::NavigationFacts& facts) override {
    // "Try again now" on the offline page, whatever origin the failed page had.
    if (!offline_page_is_up(state_) || facts.target != failed_uri_ || facts.type != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
      return wick::Decision::pass;
    step(OfflineEvent::retry);
    return wick::Decision::ignore;
  }

  wick::Decision on_response(wick::View&, const wick::ResponseFacts& facts) override {
    if (!facts.main_frame || !is_gateway_error(facts.status) || facts.content_length != 0) return wick::Decision::pass;
    const auto host = web_host(facts.uri);
    if (!host) return wick::Decision::pass;
    // After the engine has dropped the empty answer's load.
    wick::ui::post([view = std::make_shared<support::GWeak<WebKitWebView>>(view_.web_view()), uri = facts.uri,
                    what = unreachable_for_status(*host, facts.status)] {
      if (auto live = view->get())
        if (auto* shell_view = wick::View::of(live.get()))
          if (auto* self = shell_view->handler<Handler>(wick::Stage::error_page)) self->show(uri, what);
    });
    return wick::Decision::ignore;
  }

  bool on_load_failed(wick::View&, const std::string& uri, const GError* error) override {
    const auto host = web_host(uri);
    if (host && is_service_worker_error(error->domain)) {
      judge_worker_failure(uri, *host);
      return true;  // the worker's own words mean nothing to the person; the old page stays meanwhile
    }
    const auto kind = unreachable_kind(error->domain, error->code);
    if (!host || !kind) {
      step(error->domain == WEBKIT_POLICY_ERROR ? OfflineEvent::policy_interrupted : OfflineEvent::failed_otherwise);
      return false;
    }
    show(uri, unreachable_for(*host, *kind));
    return true;
  }

  bool on_tls_failure(wick::View&, const std::string& uri, GTlsCertificateFlags flags) override {
    const auto host = web_host(uri);
    if (!host) return false;
    show(uri, unreachable_for_certificate(*host, flags));
    return true;
  }

  // A retry leaves the page on screen until another page commits.
  bool shows_stand_in_page() const override { return state_ != OfflineState::online; }

  void on_load_changed(wick::View& view, WebKitLoadEvent event) override {
    if (event == WEBKIT_LOAD_STARTED) {
      ++loads_started_;
      step(OfflineEvent::load_started);
    }
    if (event == WEBKIT_LOAD_COMMITTED)
      step(view.committed_uri() == failed_uri_ ? OfflineEvent::committed_failed_uri
                                               : OfflineEvent::committed_elsewhere);
  }

 private:
  void show(const std::string& uri, const Unreachable& what) {
    failed_uri_ = uri;
    what_ = what;
    step(OfflineEvent::unreachable);
  }

  // A service worker failed the load: the worker fails alike when the network is down and when
  // its answer was cut short (a navigation that replaced it), so a connection to the server
  // decides. Unreachable: the offline page, as for any load that could not reach it. Reachable:
  // the page the view shows stays, unless it is the offline page, which keeps retrying.
  // A load started meanwhile has the last word.
  void judge_worker_failure(const std::string& uri, const std::string& host) {
    probe_origin(uri, probes_.get(), [this, uri, host, started = loads_started_](ProbeAnswer answer) {
      if (loads_started_ != started) return;
      if (answer) {
        show(uri, unreachable_for(host, *answer));
      } else if (state_ != OfflineState::online) {
        support::log::lib().info("{} can be reached, but its service worker failed {}", host,
                                 support::log::excerpt(uri));
        show(uri, what_);
      } else {
        support::log::lib().info("{} can be reached; leaving the service worker's failure of {} to the page", host,
                                 support::log::excerpt(uri));
      }
    });
  }

  // Carries out one step of the offline page's states.
  void step(OfflineEvent event) {
    const auto next = offline_next(state_, event);
    state_ = next.state;
    if (next.stop_timer) stop_timer();
    if (next.reset_backoff) backoff_.reset();
    if (next.show_page) {
      support::log::lib().info("showing the offline page for {}: {}", support::log::excerpt(failed_uri_), what_.detail);
      const auto page = render_offline_page(what_, failed_uri_);
      webkit_web_view_load_alternate_html(view_.web_view(), page.c_str(), failed_uri_.c_str(), "about:blank");
      if (what_.retrying) start_timer();
    }
    if (next.load_retry) {
      support::log::lib().info("retrying {}", support::log::excerpt(failed_uri_));
      webkit_web_view_load_uri(view_.web_view(), failed_uri_.c_str());
    }
    if (auto owner = pages_.lock()) {
      if (state_ != OfflineState::online && what_.retrying)
        owner->retrying_.insert(this);
      else
        owner->retrying_.erase(this);
    }
  }

  // The next retry waits while no window can be seen, and comes as soon as one is again if
  // its time came meanwhile: a hidden window does not load its page again and again.
  void start_timer() {
    timer_ = std::make_unique<wick::ui::Timer>(view_.app().visibility(), backoff_.next(), wick::ui::Timer::Repeat::once,
                                               [this] { retry(); });
  }

  void stop_timer() { timer_.reset(); }

  wick::View& view_;  // owns this
  std::weak_ptr<OfflinePages> pages_;
  OfflineState state_ = OfflineState::online;
  std::string failed_uri_;
  Unreachable what_;
  Backoff backoff_;
  std::unique_ptr<wick::ui::Timer> timer_;
  support::GRef<GCancellable> probes_;  // cancelled with the handler: no answer comes after it
  unsigned loads_started_ = 0;
};

OfflinePages::OfflinePages() : monitor_(g_network_monitor_get_default()) {
  monitor_handler_ = support::connect<void(GNetworkMonitor*, gboolean)>(
      monitor_, "network-changed", [this](GNetworkMonitor*, gboolean available) { network_changed(available); });
}

OfflinePages::~OfflinePages() { g_signal_handler_disconnect(monitor_, monitor_handler_); }

std::unique_ptr<wick::ViewHandler> OfflinePages::handler_for(wick::View& view) {
  return std::make_unique<Handler>(view, weak_from_this());
}

void OfflinePages::network_changed(bool available) {
  if (!available) return;
  // A retry that fails again puts the view back with a new page.
  const auto views = retrying_;
  for (auto* view : views) {
    support::log::lib().info("the network changed; retrying at once");
    view->retry();
  }
}

}  // namespace browsing
