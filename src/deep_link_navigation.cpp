// Deep-link translation: a `vantle` link names a page of the hosted web application.
#include "app.h"
#include "context/context.h"
#include "support/log.h"
#include "support/url/url.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

namespace vantle {

void navigate_to_deep_link(wick::Window& window, std::string_view link) {
  auto& log = support::log::lib();
  const auto parsed = support::url::parse(link);
  if (!parsed) {
    log.warn("ignoring malformed deep link: {}", link);
    return;
  }
  if (parsed->scheme() != "vantle") {
    log.warn("ignoring non-vantle deep link: {}", link);
    return;
  }
  // Only path and query carry over; host, credentials, port and fragment of the link do not.
  const auto query = parsed->query();
  const std::string target =
      fmt::format("{}{}{}", context::web_origin(), parsed->pathname(), query ? fmt::format("?{}", *query) : "");
  static const auto origin = support::url::parse(context::web_origin());
  const auto navigation = support::url::parse(target);
  if (!navigation || !origin || navigation->scheme() != origin->scheme() ||
      navigation->hostname() != origin->hostname() || navigation->port() != origin->port()) {
    log.warn("constructed invalid navigation URL: {}", target);
    return;
  }
  log.info("navigating to deep link: {}", navigation->href());
  window.navigate(*navigation);
}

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
  navigate_to_deep_link(*main, links.front().href());
}

}  // namespace vantle
