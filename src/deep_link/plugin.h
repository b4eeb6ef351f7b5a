#pragma once
// The "deep-link" plugin: registers the configured URL schemes with the desktop, records a
// launch link (the program's own, or a handed-over launch's) and announces it as
// "deep-link://new-url", and serves the page commands get_current, register, unregister
// and is_registered. The program's own link is announced once its first window exists and
// before that window's page loads, so a listener can make the link that page.
#include "deep_link/registration.h"
#include "shell/app.h"
#include "shell/plugin.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deep_link {

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

class DeepLinkPlugin final : public wick::Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  // Reads the configuration and records the program's own launch link.
  support::Result<> setup(wick::App& app) override;
  // Announces the program's own launch link, at the first window only.
  void on_window_ready(wick::App& app, const std::shared_ptr<wick::Window>& window) override;
  std::vector<wick::Command> commands() override;

  // Accepts [program, link] with the link in a configured scheme: stores it as the current
  // link and announces it. Anything else is ignored. Safe from any thread; does nothing
  // before set-up.
  //
  // The event's core listeners run on the calling thread, without the plugin's lock held,
  // so they may call back into the plugin. Listeners see links in the order they were
  // stored: while one call is announcing, links stored meanwhile (by another thread, or by
  // a listener) are announced by that same call, in turn, after its current emit returns.
  void handle_launch_arguments(const std::vector<std::string>& args);

  // Registers every configured scheme, in order, stopping at the first failure (logged).
  void register_all_schemes(wick::App& app);

  // The current link list; nullopt until a link was accepted.
  std::optional<std::vector<std::string>> current_links() const;

 private:
  Launcher launcher(const wick::App& app) const;
  // The link of [program, link] in a configured scheme, canonical; nothing for anything else.
  // Called with the lock held.
  std::optional<std::string> accepted_link(const std::vector<std::string>& args) const;
  // Queues `link` and, unless another call is announcing, announces the queue in turn.
  void announce(std::unique_lock<std::mutex>& guard, std::string link);

  mutable std::mutex lock_;  // guards everything below; never held across an emit
  wick::App* app_ = nullptr;
  std::optional<std::vector<std::string>> schemes_;
  std::optional<std::vector<std::string>> links_;
  std::optional<std::string> own_link_;  // the program's own link, until its first window is ready
  std::deque<std::string> unannounced_;  // stored links not yet emitted, oldest first
  bool announcing_ = false;              // a call is emitting unannounced_ in turn
  support::Result<std::filesystem::path> executable_ = support::fail("not set up");
};

}  // namespace deep_link
