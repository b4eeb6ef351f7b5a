// Deep-link translation: a `vantle` link names a page of the hosted web application.
#include "app.h"
#include "context/context.h"
#include "support/log.h"
#include "support/url/url.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace vantle {
namespace {

// The recording the link event adds its navigations to on this thread, if one is running.
thread_local LinkEventNavigations* recording = nullptr;

}  // namespace

LinkEventNavigations::LinkEventNavigations() : outer_(std::exchange(recording, this)) {}

LinkEventNavigations::~LinkEventNavigations() { recording = outer_; }

bool LinkEventNavigations::contains(const support::url::Url& address) const {
  return std::ranges::find(addresses_, address.href()) != addresses_.end();
}

support::Result<support::url::Url> deep_link_address(std::string_view link) {
  const auto parsed = support::url::parse(link);
  if (!parsed) return support::fail(fmt::format("ignoring malformed deep link: {}", link));
  if (parsed->scheme() != "vantle") return support::fail(fmt::format("ignoring non-vantle deep link: {}", link));
  // Only path and query carry over; host, credentials, port and fragment of the link do not.
  const auto query = parsed->query();
  const std::string target =
      fmt::format("{}{}{}", context::web_origin(), parsed->pathname(), query ? fmt::format("?{}", *query) : "");
  static const auto origin = support::url::parse(context::web_origin());
  auto navigation = support::url::parse(target);
  if (!navigation || !origin || navigation->scheme() != origin->scheme() ||
      navigation->hostname() != origin->hostname() || navigation->port() != origin->port())
    return support::fail(fmt::format("constructed invalid navigation URL: {}", target));
  return std::move(*navigation);
}

namespace {

// Navigates `window` to the page `link` names; the address, or nullopt when the link names none.
std::optional<std::string> follow(wick::Window& window, std::string_view link) {
  auto& log = support::log::lib();
  const auto navigation = deep_link_address(link);
  if (!navigation) {
    log.warn("{}", navigation.error().message);
    return std::nullopt;
  }
  log.info("navigating to deep link: {}", navigation->href());
  window.navigate(*navigation);
  return navigation->href();
}

}  // namespace

void navigate_to_deep_link(wick::Window& window, std::string_view link) { follow(window, link); }

void on_deep_link_event(wick::App& app, const wick::Event& event) {
  const auto payload = nlohmann::json::parse(event.payload, nullptr, /*allow_exceptions=*/false);
  if (!payload.is_array()) return;
  std::vector<support::url::Url> links;
  for (const auto& item : payload) {
    if (!item.is_string()) return;
    auto link = support::url::parse(item.get<std::string>());
    if (!link) return;  // one invalid link spoils the whole event
    links.push_back(std::move(*link));
  }
  auto main = app.main_window();
  if (!main || links.empty()) return;
  const auto followed = follow(*main, links.front().href());
  if (followed && recording) recording->addresses_.push_back(*followed);
}

}  // namespace vantle
