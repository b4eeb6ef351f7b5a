#include "deep_link/plugin.h"

#include "bridge/args.h"
#include "deep_link/config.h"
#include "support/log.h"
#include "support/url/url.h"
#include "support/xdg.h"

#include <algorithm>

namespace deep_link {
namespace {

template <class T>
void answer(wick::Reply& reply, const support::Result<T>& result) {
  if (!result) return reply.error(result.error().message);
  if constexpr (std::is_void_v<T>)
    reply.ok(nullptr);
  else
    reply.ok(*result);
}

}  // namespace

support::Result<> DeepLinkPlugin::setup(wick::App& app) {
  auto schemes = configured_schemes(app.config().plugin_section(name()));
  if (!schemes) return std::unexpected(schemes.error());
  {
    std::lock_guard guard(lock_);
    app_ = &app;
    schemes_ = std::move(*schemes);
    links_.reset();
    executable_ = support::xdg::executable_path();
  }
  handle_launch_arguments(app.args());
  return {};
}

void DeepLinkPlugin::handle_launch_arguments(const std::vector<std::string>& args) {
  std::lock_guard guard(lock_);
  if (!app_ || !schemes_ || args.size() != 2) return;
  auto link = url::parse(args[1]);
  if (!link || std::ranges::find(*schemes_, link->scheme()) == schemes_->end()) return;
  links_ = std::vector{link->href()};
  app_->events().emit(kNewUrlEvent, nlohmann::json::array({link->href()}));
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
  // With a scheme argument: run `action` on it and answer with its result.
  auto with_protocol = [this](auto action) {
    return [this, action](wick::Request request, wick::Reply reply) {
      auto protocol = wick::Args(request).required<std::string>("protocol");
      if (!protocol) return reply.error(protocol.error().message);
      answer(reply, action(launcher(*app_), *protocol));
    };
  };
  return {
      {"get_current", true,
       [this](wick::Request, wick::Reply reply) {
         const auto links = current_links();
         reply.ok(links ? nlohmann::json(*links) : nlohmann::json(nullptr));
       }},
      {"register", true, with_protocol(register_scheme)},
      {"unregister", true, with_protocol(unregister_scheme)},
      {"is_registered", true, with_protocol(is_scheme_registered)},
  };
}

}  // namespace deep_link
