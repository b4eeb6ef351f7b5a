#pragma once
// The "updater" plugin. Set-up reads the updater settings from the configuration record
// (a section that does not read fails start-up with its text), fixes what the check needs
// to know of this program (version, package kind, install target) and writes the AppImage
// warning when it applies. When the section says "active", the app looks for updates by
// itself (updater/auto_update.h); a page may ask for a check too (updater/commands.h).
#include "shell/app.h"
#include "shell/plugin.h"
#include "updater/auto_update.h"
#include "updater/check.h"
#include "updater/install_target.h"
#include "updater/settings.h"

#include <memory>
#include <optional>

namespace updater {

class UpdaterPlugin final : public wick::Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  support::Result<> setup(wick::App& app) override;
  // check, download, install and download_and_install (updater/commands.h).
  std::vector<wick::Command> commands() override;

  // Valid after a successful set-up; read-only from then on, so safe from any thread.
  const Settings& settings() const { return *settings_; }
  const Installation& installation() const { return *installation_; }
  const ProcessFacts& process_facts() const { return facts_; }

  // Runs one check with this plugin's settings. Blocks: call it from a long-job thread.
  support::Result<std::optional<PendingUpdate>> check(const CheckOptions& options) const;

 private:
  void start_auto_update(wick::App& app);

  std::optional<Settings> settings_;
  std::optional<Installation> installation_;
  ProcessFacts facts_;
  std::shared_ptr<AutoUpdate> auto_update_;
};

}  // namespace updater
