// urlparse: reads lines of the form "input" or "input<TAB>base" on standard input and
// writes one JSON object per line: the components of the parsed URL as a browser's URL
// object reports them, or {"failure":true}. A base that does not parse is a failure.
#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>
#include <string>

#include "support/url/url.h"

namespace {

nlohmann::json describe(const support::url::Url& u) {
  const auto port = u.port();
  return {
      {"href", u.href()},
      {"protocol", u.protocol()},
      {"username", u.username()},
      {"password", u.password()},
      {"host", u.host()},
      {"hostname", u.hostname()},
      {"port", port ? std::to_string(*port) : std::string()},
      {"pathname", u.pathname()},
      {"search", u.search()},
      {"hash", u.hash()},
      {"origin", u.origin()},
  };
}

nlohmann::json failure() { return {{"failure", true}}; }

nlohmann::json parse_line(std::string_view line) {
  const std::size_t tab = line.find('\t');
  std::optional<support::url::Url> base;
  if (tab != std::string_view::npos) {
    auto parsed_base = support::url::parse(line.substr(tab + 1));
    if (!parsed_base) return failure();
    base = std::move(*parsed_base);
  }
  const auto parsed = support::url::parse(line.substr(0, tab), base ? &*base : nullptr);
  return parsed ? describe(*parsed) : failure();
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << parse_line(line).dump() << '\n';
  }
  return 0;
}
