#include "shell/navigation_policy.h"

#include "shell/schemes.h"
#include "support/ascii.h"
#include "support/log.h"

#include <string_view>

namespace wick {
namespace {

std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string_view() : uri.substr(0, colon);
}

bool is_scheme(std::string_view uri, std::string_view scheme) {
  return support::ascii_lower(scheme_of(uri)) == support::ascii_lower(scheme);
}

class NavigationGuard final : public ViewHandler {
 public:
  Decision on_navigation(View&, const NavigationFacts& facts) override {
    return refuse(facts) ? Decision::ignore : Decision::pass;
  }

  // window.open asks for a new view: the shell never opens one on its own schemes.
  NewWindow on_new_window(View&, const NavigationFacts& facts) override {
    return refuse(facts) ? NewWindow::refuse() : NewWindow::pass();
  }

 private:
  // Whether a navigation must be refused; says so in the log when it is.
  static bool refuse(const NavigationFacts& facts) {
    const std::string_view uri = facts.target;
    const bool refused = is_scheme(uri, kIpcScheme) || (is_scheme(uri, kLocalContentScheme) && !facts.shell_started);
    if (refused) support::log::lib().warn("refused a page's navigation to {}", support::log::excerpt(uri));
    return refused;
  }
};

}  // namespace

std::unique_ptr<ViewHandler> make_navigation_guard() { return std::make_unique<NavigationGuard>(); }

}  // namespace wick
