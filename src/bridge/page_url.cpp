#include "bridge/page_url.h"

#include "support/url/url.h"

namespace wick::bridge {

support::Result<PageUrl> parse_page_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return PageUrl{std::string(parsed->scheme()), parsed->hostname()};
}

bool is_local(const PageUrl& url, const std::set<std::string, std::less<>>& custom_schemes) {
  if (url.scheme == kLocalScheme && url.host == "localhost") return true;
  return custom_schemes.contains(url.scheme);
}

}  // namespace wick::bridge
