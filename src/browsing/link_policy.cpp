#include "browsing/link_policy.h"

#include "shell/schemes.h"
#include "support/url/url.h"

#include <algorithm>

namespace browsing {
namespace {

enum class Kind { web, app_origin, app_link, mail_or_phone, engine_internal, shell, data, other };

Kind kind_of(const LinkRules& rules, std::string_view uri) {
  if (uri.empty()) return Kind::engine_internal;  // window.open() with no URL
  const auto parsed = support::url::parse(uri);
  if (!parsed) return Kind::other;
  const auto scheme = parsed->scheme();
  if (scheme == "http" || scheme == "https") return parsed->origin() == rules.app_origin ? Kind::app_origin : Kind::web;
  if (std::ranges::find(rules.app_link_schemes, scheme) != rules.app_link_schemes.end()) return Kind::app_link;
  if (scheme == "mailto" || scheme == "tel") return Kind::mail_or_phone;
  // Frames and the engine's own documents (about:blank, about:srcdoc, blob: objects of the
  // page); whether a page may show them is the engine's rule.
  if (scheme == "about" || scheme == "blob") return Kind::engine_internal;
  // The shell's own schemes: the shell's navigation policy has decided about them already.
  if (scheme == wick::kLocalContentScheme || scheme == wick::kIpcScheme) return Kind::shell;
  if (scheme == "data") return Kind::data;
  return Kind::other;
}

}  // namespace

Route route_in_view(const LinkRules& rules, const Navigation& navigation, bool app_window) {
  switch (kind_of(rules, navigation.uri)) {
    case Kind::app_origin:
    case Kind::engine_internal:
    case Kind::shell:
      return Route::stay;
    case Kind::web:
      return app_window && navigation.link_clicked ? Route::open_outside : Route::stay;
    case Kind::app_link:
      return Route::app_link;
    case Kind::mail_or_phone:
      return Route::open_outside;
    case Kind::data:
      // A link with a download attribute saves it, a frame may show it: the engine decides,
      // and refused_as_document keeps it off a window's top level.
      return Route::stay;
    case Kind::other:
      return Route::refuse;
  }
  return Route::refuse;
}

Route route_new_window(const LinkRules& rules, const Navigation& navigation, bool popup_features) {
  switch (kind_of(rules, navigation.uri)) {
    case Kind::engine_internal:
      // A blank window the page writes into or points somewhere itself.
      return Route::popup;
    case Kind::app_origin:
    case Kind::web:
      // A form posted into a new window cannot be replayed anywhere else.
      if (navigation.form || (popup_features && !navigation.link_clicked)) return Route::popup;
      return kind_of(rules, navigation.uri) == Kind::app_origin ? Route::stay : Route::open_outside;
    case Kind::app_link:
      return Route::app_link;
    case Kind::mail_or_phone:
      return Route::open_outside;
    case Kind::shell:
    case Kind::data:
    case Kind::other:
      return Route::refuse;
  }
  return Route::refuse;
}

bool starts_outside(Route route) { return route == Route::open_outside || route == Route::app_link; }

bool refused_as_document(std::string_view uri) {
  const auto parsed = support::url::parse(uri);
  return parsed && parsed->scheme() == "data";
}

bool needs_window_features(const Navigation& navigation) {
  if (navigation.link_clicked || navigation.form) return false;
  const auto parsed = support::url::parse(navigation.uri);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

}  // namespace browsing
