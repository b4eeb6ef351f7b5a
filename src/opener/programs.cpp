#include "opener/programs.h"

#include "support/ascii.h"

#include <algorithm>
#include <array>
#include <utility>

namespace opener {
namespace {

// "gio" without "open" would start, report success and open nothing, so a named "gio" gets
// the sub-command just as the default list gives it.
constexpr Opener kGio{"gio", "open"};

constexpr std::array<std::pair<std::string_view, Opener>, 12> kNamed{{
    {"open", {"open", ""}},
    {"start", {"start", ""}},
    {"xdg-open", {"xdg-open", ""}},
    {"gio", kGio},
    {"gnome-open", {"gnome-open", ""}},
    {"kde-open", {"kde-open", ""}},
    {"wslview", {"wslview", ""}},
    {"firefox", {"firefox", ""}},
    {"chrome", {"google-chrome", ""}},
    {"google chrome", {"google-chrome", ""}},
    {"chromium", {"chromium", ""}},
    {"safari", {"safari", ""}},
}};

}  // namespace

std::vector<std::string> Opener::arguments(const std::string& link) const {
  if (subcommand.empty()) return {link};
  return {std::string(subcommand), link};
}

std::optional<Opener> named_opener(std::string_view name) {
  const auto found = std::ranges::find(kNamed, support::ascii_lower(name), &std::pair<std::string_view, Opener>::first);
  if (found == kNamed.end()) return std::nullopt;
  return found->second;
}

std::vector<Opener> default_openers(bool wsl) {
  // Links in scope are never file-system paths, so wslview gets the link as it is.
  std::vector<Opener> openers;
  if (wsl) openers.push_back({"wslview", ""});
  openers.insert(openers.end(), {{"xdg-open", ""}, kGio, {"gnome-open", ""}, {"kde-open", ""}});
  return openers;
}

}  // namespace opener
