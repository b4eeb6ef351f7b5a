#pragma once
// Where a navigation goes, decided from what the engine tells about it: the web app's own
// pages stay in the app, links the user clicks to other sites and mail or telephone links go
// to the desktop's default handler, `vantle` links are followed as deep links, and anything
// else (file:, an unknown scheme, a data: document at the top) goes nowhere. Whether the user
// asked for what leaves the page is the glue's to check (starts_outside). Pure: the engine
// glue is in navigation.cpp.
#include <string>
#include <string_view>
#include <vector>

namespace browsing {

struct LinkRules {
  std::string app_origin;                     // scheme://host[:port] of the web app
  std::vector<std::string> app_link_schemes;  // the deep-link schemes ("vantle")
};

// What the engine says about one navigation.
struct Navigation {
  std::string_view uri;
  bool link_clicked = false;  // the user followed a link (not a script, form or redirect)
  bool form = false;          // a form submission
};

enum class Route {
  stay,          // the view that asked loads it
  open_outside,  // the desktop's default handler gets it
  app_link,      // followed as a deep link into the app
  refuse,        // nothing happens (logged)
  popup,         // a child window of the app
};

// A navigation inside a view. In the app's own windows a clicked link to another origin
// leaves the app; in a pop-up (a sign-in that walks through an identity provider) every web
// page stays.
Route route_in_view(const LinkRules& rules, const Navigation& navigation, bool app_window);

// A request for a new window: a target=_blank link, window.open or a form aimed at a new
// window. `popup_features` is whether the page asked for a window of its own (window.open
// with a feature string, such as a size), as sign-in pop-ups do. A new window to the app's own origin without them is
// loaded by the view that asked ("stay").
Route route_new_window(const LinkRules& rules, const Navigation& navigation, bool popup_features);

// Whether the route starts something outside the page: the desktop's opener, or a deep link
// that moves the main window. A page may do that only when the user asked for it.
bool starts_outside(Route route);

// Whether a document the engine is about to show in a window's main frame must not be shown
// there: a data: document (frames may show them; downloads of them never get this far).
bool refused_as_document(std::string_view uri);

// Whether a new-window request can only be routed once the page's window features are
// known: window.open to a web page. Everything else is decided at once.
bool needs_window_features(const Navigation& navigation);

}  // namespace browsing
