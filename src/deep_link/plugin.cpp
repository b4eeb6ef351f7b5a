#include "deep_link/plugin.h"

#include "deep_link/config.h"
#include "support/log.h"
#include "support/url/url.h"
#include "support/xdg.h"

#include <algorithm>
#include <utility>

namespace deep_link {

support::Result<> DeepLinkPlugin::setup(wick::App& app) {
  auto schemes = configured_schemes(app.config().plugin_section(name()));
  if (!schemes) return support::error_of(schemes);
  std::lock_guard guard(lock_);
  app_ = &app;
  schemes_ = std::move(*schemes);
  links_.reset();
  executable_ = support::xdg::executable_path();
  // Announced now, the link would reach nobody: no window exists and the app listens from
  // its first turn on. The window's first page is the link instead of the start page.
  own_link_ = accepted_link(app.args());
  if (own_link_) links_ = std::vector{*own_link_};
  return {};
}

void DeepLinkPlugin::on_window_ready(wick::App&, const std::shared_ptr<wick::Window>&) {
  std::unique_lock guard(lock_);
  if (auto link = std::exchange(own_link_, std::nullopt)) announce(guard, std::move(*link));
}

std::optional<std::string> DeepLinkPlugin::accepted_link(const std::vector<std::string>& args) const {
  if (!app_ || !schemes_ || args.size() != 2) return std::nullopt;
  auto link = support::url::parse(args[1]);
  if (!link || std::ranges::find(*schemes_, link->scheme()) == schemes_->end()) return std::nullopt;
  return link->href();
}

void DeepLinkPlugin::handle_launch_arguments(const std::vector<std::string>& args) {
  std::unique_lock guard(lock_);
  auto link = accepted_link(args);
  if (!link) return;
  links_ = std::vector{*link};
  own_link_.reset();  // a later link is the current one now
  announce(guard, std::move(*link));
}

void DeepLinkPlugin::announce(std::unique_lock<std::mutex>& guard, std::string link) {
  unannounced_.push_back(std::move(link));
  if (announcing_) return;  // the announcing call reaches this link after the ones before it
  announcing_ = true;
  while (!unannounced_.empty()) {
    const auto next = std::move(unannounced_.front());
    unannounced_.pop_front();
    guard.unlock();
    app_->events().emit(kNewUrlEvent, wick::Json::array({next}));
    guard.lock();
  }
  announcing_ = false;
}

std::optional<std::vector<std::string>> DeepLinkPlugin::current_links() const {
  std::lock_guard guard(lock_);
  return links_;
}

Launcher DeepLinkPlugin::launcher(const wick::App& app) const {
  return Launcher{executable_, app.config().product_name};
}

void DeepLinkPlugin::register_all_schemes(wick::App& app) {
  if (!schemes_) return;
  const auto who = launcher(app);
  for (const auto& scheme : *schemes_) {
    if (auto registered = register_scheme(who, scheme); !registered) {
      support::log::lib().warn("deep-link register_all failed: {}", registered.error().message);
      return;
    }
  }
}

std::vector<wick::Command> DeepLinkPlugin::commands() {
  // With a scheme argument: run `action` on it; registration touches files and runs
  // programs, so these run on a worker.
  auto with_protocol = [this](std::string name, auto action) {
    return wick::Command{std::move(name), wick::Runs::on_worker,
                         [this, action](const wick::Call& call) -> support::Result<wick::Payload> {
                           auto protocol = call.required<std::string>("protocol");
                           if (!protocol) return support::error_of(protocol);
                           auto answer = action(launcher(*app_), *protocol);
                           if (!answer) return support::error_of(answer);
                           // A Result<> answers null; a Result<bool> its value.
                           if constexpr (std::is_void_v<typename decltype(answer)::value_type>)
                             return nullptr;
                           else
                             return *answer;
                         }};
  };
  return {
      {"get_current", wick::Runs::on_worker,
       [this](const wick::Call&) -> support::Result<wick::Payload> {
         const auto links = current_links();
         return links ? wick::Json(*links) : wick::Json(nullptr);
       }},
      with_protocol("register", register_scheme),
      with_protocol("unregister", unregister_scheme),
      with_protocol("is_registered", is_scheme_registered),
  };
}

}  // namespace deep_link
