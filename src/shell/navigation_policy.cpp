#include "shell/navigation_policy.h"

#include "shell/schemes.h"
#include "support/ascii.h"
#include "support/log.h"

#include <string_view>

namespace wick {
namespace {

// The local content URI the shell has just asked the view to load, until the engine asks
// about that navigation.
constexpr char kShellNavigationKey[] = "wick-shell-navigation";

std::string_view scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  return colon == std::string_view::npos ? std::string_view() : uri.substr(0, colon);
}

bool is_scheme(std::string_view uri, std::string_view scheme) {
  return support::ascii_lower(scheme_of(uri)) == support::ascii_lower(scheme);
}

// Whether the shell started this navigation itself: the URI it has just loaded, a direct
// load rather than a redirect. The mark is used once.
bool started_by_shell(WebKitWebView* view, WebKitNavigationAction* action, std::string_view uri) {
  auto* marked = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kShellNavigationKey));
  const bool match = marked != nullptr && uri == marked && !webkit_navigation_action_is_redirect(action);
  g_object_set_data(G_OBJECT(view), kShellNavigationKey, nullptr);
  return match;
}

std::string_view uri_of(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

// Whether a navigation must be refused; says so in the log when it is. `in_view` is false
// for a new window, which the shell never opens on its own schemes.
bool refuse(WebKitWebView* view, WebKitNavigationAction* action, bool in_view) {
  const auto uri = uri_of(action);
  const bool refused = is_scheme(uri, kIpcScheme) ||
                       (is_scheme(uri, kLocalContentScheme) && (!in_view || !started_by_shell(view, action, uri)));
  if (refused) support::log::lib().warn("refused a page's navigation to {}", support::log::excerpt(uri));
  return refused;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!refuse(view, action, type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open asks for a new view without a policy decision: refused ones stop here, before
// any handler that would create the view.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  if (refuse(view, action, false)) g_signal_stop_emission_by_name(view, "create");
  return nullptr;
}

}  // namespace

void install_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

void load_uri_as_shell(WebKitWebView* view, const std::string& uri) {
  if (is_scheme(uri, kLocalContentScheme))
    g_object_set_data_full(G_OBJECT(view), kShellNavigationKey, g_strdup(uri.c_str()), g_free);
  webkit_web_view_load_uri(view, uri.c_str());
}

}  // namespace wick
