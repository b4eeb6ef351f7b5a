/*
 * Both public functions end in `start`, which launches one program detached; only `open_link`
 * tests the scope first, and it falls back to the default list when no opener is named.
 */
#include "opener/open.h"

#include "opener/scope.h"
#include "opener/wsl.h"
#include "support/detached.h"

#include <fmt/format.h>

namespace opener {
namespace {

support::Result<> start(const Opener& opener, const std::string& link) {
  return support::start_detached(std::string(opener.program), opener.arguments(link));
}

}  // namespace

support::Result<> open_link(const std::string& link, const std::optional<Opener>& with) {
  if (!in_open_scope(link))
    return support::fail(fmt::format("Scoped command argument at position 0 was found, but failed regex validation {}",
                                     kOpenScopePattern));
  if (with) return start(*with, link);
  return open_with_default_opener(link);
}

support::Result<> open_with_default_opener(const std::string& target) {
  // The default list has at least four entries, so this initial value is overwritten before it can
  // be returned.
  support::Result<> started;
  for (const auto& opener : default_openers(running_in_wsl())) {
    started = start(opener, target);
    if (started) break;
  }
  return started;
}

}  // namespace opener
