/*
 * Decides whether a caller may run a command, from generated tables of grants and denials.
 * `is_allowed` looks at the denials first, then tries the command's grants until one fits the
 * caller's origin, address and labels. A command in neither table is refused. Lookups return views
 * into the tables and copy nothing.
 */
#include "context/capabilities/capabilities.h"

#include "context/capabilities/glob.h"

#include <algorithm>
#include <functional>

namespace context::capabilities {
namespace {

// The tables are sorted by key when they are generated.
template <class Entry, class Key>
const Entry* find_sorted(std::span<const Entry> table, std::string_view key, Key key_of) {
  // The binary search stops at the first key not below the wanted one, which may be a larger
  // neighbour, hence the equality test.
  auto it = std::ranges::lower_bound(table, key, {}, key_of);
  return it != table.end() && std::invoke(key_of, *it) == key ? &*it : nullptr;
}

std::optional<std::span<const Grant>> lookup(std::span<const CommandGrants> table, std::string_view command) {
  const auto* entry = find_sorted(table, command, &CommandGrants::command);
  if (entry == nullptr) return std::nullopt;
  return entry->grants;
}

bool any_matches(std::span<const std::string_view> patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](std::string_view p) { return glob_matches(p, text); });
}

struct UrlParts {
  std::string_view scheme, authority, rest;
};

UrlParts split_url(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return {{}, {}, url};
  const auto after = url.substr(separator + 3);
  const auto end = std::min(after.find_first_of("/?#"), after.size());
  return {url.substr(0, separator), after.substr(0, end), after.substr(end)};
}

// Scheme, authority and the rest are matched separately, so that a wildcard in one part
// never reaches into another: "https://*.vantle.io/*" must not admit
// "https://evil.example/x.vantle.io/".
bool url_matches(std::string_view pattern, std::string_view url) {
  const auto p = split_url(pattern), u = split_url(url);
  return glob_matches(p.scheme, u.scheme) && glob_matches(p.authority, u.authority) && glob_matches(p.rest, u.rest);
}

}  // namespace

std::optional<std::span<const Grant>> lookup_grants(std::string_view command) { return lookup(grant_table(), command); }

std::optional<std::span<const Grant>> lookup_denials(std::string_view command) {
  return lookup(denial_table(), command);
}

const Manifest* lookup_manifest(std::string_view group) { return find_sorted(manifests(), group, &Manifest::group); }

bool grant_fits(const Grant& grant, const Caller& caller) {
  if (grant.origin != caller.origin) return false;
  if (grant.origin == Origin::remote && !url_matches(grant.remote_url, caller.url)) return false;
  // A match on either label is enough; a grant that lists neither webviews nor windows fits
  // nobody.
  return any_matches(grant.webviews, caller.webview) || any_matches(grant.windows, caller.window);
}

bool is_allowed(std::string_view command, const Caller& caller) {
  // Being listed is what counts: a denial entry refuses every caller, even when its own list is
  // empty.
  if (lookup_denials(command)) return false;
  auto grants = lookup_grants(command);
  return grants && std::ranges::any_of(*grants, [&](const Grant& g) { return grant_fits(g, caller); });
}

}  // namespace context::capabilities
