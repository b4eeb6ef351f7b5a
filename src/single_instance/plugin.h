#pragma once
// The "single-instance" plugin: the first plugin set up. It claims the session-bus name
// "<identifier>.SingleInstance"; when another instance holds it, this launch hands its
// arguments and working directory over and ends with status 0. Without a session bus the
// instance runs unguarded, silently.
#include "shell/app.h"
#include "shell/plugin.h"
#include "single_instance/names.h"
#include "single_instance/owner.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace single_instance {

class SingleInstancePlugin final : public wick::Plugin {
 public:
  // Called in the owner, on its D-Bus thread, for each later launch; that launch waits
  // until it returns.
  using Callback = std::function<void(wick::App&, std::vector<std::string> argv, std::string cwd)>;

  explicit SingleInstancePlugin(Callback on_second_instance);

  std::string_view name() const override { return "single-instance"; }
  // Claims the name, or hands over and ends the process. Fails only when the identifier
  // does not give a valid bus name and object path.
  support::Result<> setup(wick::App& app) override;
  // Gives the name back (when owned) and stops serving.
  void on_exit(wick::App& app) override;

 private:
  Callback on_second_instance_;
  std::unique_ptr<Owner> owner_;
};

}  // namespace single_instance
