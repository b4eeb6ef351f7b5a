/*
 * Splits a page's URL into the parts the bridge compares, and tells local content from remote by
 * scheme and host.
 */
#include "bridge/page_url.h"

#include "support/url/url.h"

#include <fmt/format.h>

namespace wick::bridge {

support::Result<PageUrl> parse_page_url(std::string_view text) {
  auto parsed = support::url::parse(text);
  if (!parsed) return support::error_of(parsed);
  return PageUrl{std::string(parsed->scheme()), parsed->hostname(),
                 fmt::format("{}://{}", parsed->scheme(), parsed->host())};
}

bool is_local(const PageUrl& url, const std::set<std::string, std::less<>>& custom_schemes) {
  if (url.scheme == kLocalContentScheme && url.host == "localhost") return true;
  return custom_schemes.contains(url.scheme);
}

}  // namespace wick::bridge
