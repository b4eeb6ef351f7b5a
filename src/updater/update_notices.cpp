/*
 * Builds the texts and buttons for each step of an update, for the notice bar and for desktop
 * notifications. Each function makes a fresh value from its arguments and keeps no state, so the
 * order of the steps is up to the caller. The two message functions take their summary from the
 * same helper as the matching notice, and their actions from that notice itself, so a change to
 * one shows in both.
 */
#include "updater/update_notices.h"

#include <fmt/format.h>

namespace updater::notices {
namespace {

std::string is_available(const Subject& update) {
  return fmt::format("{} {} is available", update.product, update.version);
}

std::string is_installed(const Subject& update) {
  return fmt::format("{} {} is installed", update.product, update.version);
}

wick::Notice::Action action(std::string_view key, std::string label) { return {std::string(key), std::move(label)}; }

// A notification offers what the notice bar offers.
std::vector<wick::Notifications::Action> same_actions(const wick::Notice& notice) {
  std::vector<wick::Notifications::Action> actions;
  actions.reserve(notice.actions.size());
  // Keys are copied unchanged, so a handler can treat a press in either place alike.
  for (const auto& a : notice.actions) actions.push_back({a.key, a.label});
  return actions;
}

}  // namespace

// The escape action repeats the key of the Later button, so the two must change together.
wick::Notice offered(const Subject& update) {
  return {.text = is_available(update),
          .progress = std::nullopt,
          .actions = {action(kInstall, "Install and restart"), action(kLater, "Later")},
          .escape_action = std::string(kLater)};
}

// With an unknown length there is still a Progress, only without a fraction. That differs from the
// nullopt in offered, which means no progress at all.
wick::Notice downloading(const Subject& update, std::optional<double> fraction) {
  return {.text = fmt::format("Downloading {} {}…", update.product, update.version),
          .progress = wick::Notice::Progress{fraction},
          .actions = {}};
}

wick::Notice installing(const Subject& update) {
  return {.text = fmt::format("Installing {} {}…", update.product, update.version),
          .progress = wick::Notice::Progress{},
          .actions = {}};
}

wick::Notice installed(const Subject& update) {
  return {.text = is_installed(update),
          .progress = std::nullopt,
          .actions = {action(kRestart, "Restart now"), action(kLater, "Later")},
          .escape_action = std::string(kLater)};
}

// The retry button carries kInstall, the same key as the button of the offer, so a retry reaches
// the handler as another request to install.
wick::Notice failed(const Subject& update, std::string_view error) {
  return {.text = fmt::format("{} {} could not be installed: {}", update.product, update.version, error),
          .progress = std::nullopt,
          .actions = {action(kInstall, "Try again"), action(kClose, "Close")},
          .escape_action = std::string(kClose)};
}

// Names the product but not the version: product "Vantle" and error "busy" give "Vantle could not
// restart: busy". Close is the only action.
wick::Notice not_restarted(const Subject& update, std::string_view error) {
  return {.text = fmt::format("{} could not restart: {}", update.product, error),
          .progress = std::nullopt,
          .actions = {action(kClose, "Close")},
          .escape_action = std::string(kClose)};
}

wick::Notifications::Message offered_message(const Subject& update, const std::optional<std::string>& notes) {
  // Missing notes leave the body empty; the summary still names the version.
  return {.summary = is_available(update),
          .body = notes.value_or(""),
          .category = "",
          .actions = same_actions(offered(update))};
}

wick::Notifications::Message installed_message(const Subject& update) {
  return {.summary = is_installed(update),
          .body = fmt::format("Restart {} to start using it.", update.product),
          .category = "",
          .actions = same_actions(installed(update))};
}

}  // namespace updater::notices
