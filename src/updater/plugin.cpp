/*
 * Sets the updater up at start and afterwards answers checks from what set-up stored. setup fills
 * the settings, process facts and installation before it may start the automatic checks, because
 * AutoUpdate is handed this plugin. check takes the stored settings and installation, and refuses
 * to run while either is missing.
 */
#include "updater/plugin.h"

#include "support/log.h"
#include "support/package_kind.h"
#include "updater/commands.h"
#include "updater/log.h"
#include "updater/policy.h"
#include "updater/update_record.h"

namespace updater {

support::Result<> UpdaterPlugin::setup(wick::App& app) {
  auto settings = read_settings(app.config().plugin_section(name()));
  if (!settings) return support::error_of(settings);
  auto version = support::semver::parse(app.config().version);
  if (!version) return support::fail("invalid application version: " + version.error().message);

  facts_ = read_process_facts();
  if (appimage_variables_look_foreign(facts_)) support::log::lib().warn("{}", kAppImageWarning);
  // Stored only after the settings and the version have both been read, so a failed first set-up
  // leaves them empty and check refuses.
  settings_ = std::move(*settings);
  installation_ = Installation{
      .current_version = std::move(*version),
      .package_kind = support::installed_package_kind(),
      .install_target = install_target(facts_),
  };
  if (!settings_->active) return {};
  // The policy stops only the automatic checks: set-up still succeeds, and check keeps working.
  if (const auto policy_file = update_policy_path(); !read_update_policy(policy_file).automatic_update_checks) {
    log().info("automatic update checks are off: the policy in {} says so", policy_file.string());
    return {};
  }
  start_auto_update(app);
  return {};
}

void UpdaterPlugin::start_auto_update(wick::App& app) {
  auto record = update_record_path(app.config().identifier);
  // Without a record path the automatic checks still start, with nullopt in its place.
  if (!record) log().warn("update checks are not remembered past this run: {}", record.error().message);
  auto_update_ =
      std::make_shared<AutoUpdate>(app, *this, record ? std::optional(*record) : std::nullopt, settings_->dialog);
  auto_update_->start();
}

std::vector<wick::Command> UpdaterPlugin::commands() { return page_commands(*this); }

support::Result<std::optional<PendingUpdate>> UpdaterPlugin::check(const CheckOptions& options) const {
  if (!settings_ || !installation_) return support::fail("the updater is not set up");
  return updater::check(*settings_, *installation_, options);
}

}  // namespace updater
