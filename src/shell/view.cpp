/*
 * Turns the engine's signals for one web view into calls on its handlers, kept in an array by
 * stage. attach() ties a View to the engine view, puts in the guard and connects the signals.
 * Signals that need an answer go through the handlers until one does not pass; the others are told
 * to each handler. load_as_shell() leaves marks that later navigation decisions spend, and button
 * and key presses feed the activation that take_activation() uses up.
 */
#include "shell/view.h"

#include "shell/app.h"
#include "shell/navigation_policy.h"
#include "shell/ui_thread.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <algorithm>
#include <utility>

namespace wick {
namespace {

constexpr char kViewKey[] = "wick-view";

std::string origin_of(const char* uri) {
  auto url = support::url::parse(uri != nullptr ? uri : "");
  return url ? url->origin() : std::string();
}

GtkWindow* toplevel_of(WebKitWebView* view) { return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))); }

const char* termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "the app ended it";
  }
  return "unknown";
}

}  // namespace

// Copies the target but only borrows `action`, so a handler that keeps the facts past the signal
// must take its own reference. `shell_started` stays false here: decide() sets it, create() does
// not.
NavigationFacts navigation_facts(WebKitNavigationAction* action, bool new_window) {
  NavigationFacts facts;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  facts.target = uri != nullptr ? uri : "";
  facts.type = webkit_navigation_action_get_navigation_type(action);
  facts.new_window = new_window;
  facts.user_gesture = webkit_navigation_action_is_user_gesture(action);
  facts.redirect = webkit_navigation_action_is_redirect(action);
  // A request without headers, or without a Referer (null to origin_of), leaves the initiator's
  // origin empty.
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request))
    facts.initiator_origin = origin_of(soup_message_headers_get_one(headers, "Referer"));
  facts.action = action;
  return facts;
}

View& View::attach(WebKitWebView* view, std::string label, bool app_window, App& app) {
  auto* self = new View(view, std::move(label), app_window, app);
  // The engine view owns the View from here: GObject runs this deleter when the view's data is
  // cleared, so nothing else may delete it, and references to it end with the engine view.
  g_object_set_data_full(G_OBJECT(view), kViewKey, self, [](gpointer data) { delete static_cast<View*>(data); });
  // The guard is in its slot before any signal is connected, so no navigation is decided without
  // it.
  self->add(Stage::guard, make_navigation_guard());
  self->connect();
  return *self;
}

View* View::of(WebKitWebView* view) {
  return view != nullptr ? static_cast<View*>(g_object_get_data(G_OBJECT(view), kViewKey)) : nullptr;
}

View::View(WebKitWebView* view, std::string label, bool app_window, App& app)
    : view_(view), label_(std::move(label)), app_window_(app_window), app_(app) {}

View::~View() = default;

std::shared_ptr<Window> View::window() const { return app_.window(label_); }

void View::add(Stage stage, std::unique_ptr<ViewHandler> handler) {
  auto& slot = handlers_[static_cast<std::size_t>(stage)];
  // A second handler for a stage is logged but still wins: the assignment below destroys the
  // first, and pointers to it got from handler() are then dead.
  if (slot) support::log::lib().error("view `{}` has a handler at stage {} already", label_, static_cast<int>(stage));
  slot = std::move(handler);
}

bool View::shows_stand_in_page() const {
  return std::ranges::any_of(handlers_, [](const auto& handler) { return handler && handler->shows_stand_in_page(); });
}

bool View::handle_key(const GdkEventKey& event) {
  return first(false, [&](ViewHandler& h) { return h.on_key(*this, event); });
}

bool View::take_activation() { return activation_.take(UserActivation::Clock::now()); }

void View::load_as_shell(const std::string& uri) {
  // The mark must be there before the load starts, since decide() looks for it when the engine
  // asks about the navigation.
  shell_navigations_.push_back(uri);
  webkit_web_view_load_uri(view_, uri.c_str());
}

bool View::take_shell_navigation(std::string_view uri, bool redirect) {
  // A redirect does not count as the shell's own, even when it continues a shell load.
  if (redirect) return false;
  // With marks A, A, B, a navigation to A erases only the first A and returns true; one to C then
  // finds no match, clears A and B, and returns false. The addresses must be equal character for
  // character.
  const auto mark = std::ranges::find(shell_navigations_, uri);
  if (mark == shell_navigations_.end()) {
    shell_navigations_.clear();
    return false;
  }
  shell_navigations_.erase(mark);
  return true;
}

template <class Fn>
void View::each(Fn&& fn) {
  for (auto& handler : handlers_)
    if (handler) fn(*handler);
}

template <class R, class Fn>
R View::first(R pass, Fn&& fn) {
  // Empty slots are skipped, and the first answer other than `pass` ends the walk. If the guard
  // passes, the bridge slot is empty and routing answers ignore, downloads and the stages after it
  // are not asked.
  for (auto& handler : handlers_) {
    if (!handler) continue;
    if (R answer = fn(*handler); answer != pass) return answer;
  }
  return pass;
}

Decision View::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto facts = navigation_facts(
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)), false);
    // Runs for each navigation decision, before the handlers and whatever they answer, because it
    // also spends or clears the marks: skipping it would leave a stale mark for a later
    // navigation.
    facts.shell_started = take_shell_navigation(facts.target, facts.redirect);
    return first(Decision::pass, [&](ViewHandler& h) { return h.on_navigation(*this, facts); });
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* uri = webkit_uri_response_get_uri(response);
    // Filled by position, so the order here must follow the fields of ResponseFacts. The address
    // is copied, while `response` stays the engine's and is only borrowed.
    const ResponseFacts facts{
        uri != nullptr ? uri : "",
        static_cast<bool>(webkit_response_policy_decision_is_main_frame_main_resource(response_decision)),
        webkit_uri_response_get_status_code(response),
        webkit_uri_response_get_content_length(response),
        static_cast<bool>(webkit_response_policy_decision_is_mime_type_supported(response_decision)),
        response};
    return first(Decision::pass, [&](ViewHandler& h) { return h.on_response(*this, facts); });
  }
  // A new window is decided when the engine asks for it ("create"), with the same facts.
  return Decision::pass;
}

GtkWidget* View::create(WebKitNavigationAction* action) {
  const auto facts = navigation_facts(action, true);
  for (auto& handler : handlers_) {
    if (!handler) continue;
    const auto answer = handler->on_new_window(*this, facts);
    // Refusing and passing at every stage both end in nullptr, which opens nothing, but a refusal
    // also keeps later handlers from opening a view.
    if (answer.kind == NewWindow::Kind::refuse) return nullptr;
    if (answer.kind == NewWindow::Kind::open) return GTK_WIDGET(answer.view);
  }
  return nullptr;
}

void View::connect() {
  using support::connect;
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view_, "decide-policy",
      [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
        // TRUE tells the engine that the decision is made, so those cases first call use, ignore
        // or download on it; FALSE leaves it to the engine's default.
        switch (decide(decision, type)) {
          case Decision::pass:
            return FALSE;
          case Decision::use:
            webkit_policy_decision_use(decision);
            return TRUE;
          case Decision::ignore:
            webkit_policy_decision_ignore(decision);
            return TRUE;
          case Decision::download:
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
      });
  connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
      view_, "create", [this](WebKitWebView*, WebKitNavigationAction* action) { return create(action); });
  connect<void(WebKitWebView*)>(view_, "ready-to-show", [this](WebKitWebView*) {
    // Only `ignore` keeps the window hidden. An answer of use or download stops the later handlers
    // from being asked, but the window is still sized and shown.
    if (first(Decision::pass, [&](ViewHandler& h) { return h.on_ready_to_show(*this); }) == Decision::ignore) return;
    // The engine knows the size the page asked for (window.open's features) by now.
    GdkRectangle asked{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view_), &asked);
    GtkWindow* window = toplevel_of(view_);
    // Both sizes must be set: 400 by 300 resizes the window, while 400 by 0 leaves it at the size
    // it had.
    if (asked.width > 0 && asked.height > 0) gtk_window_resize(window, asked.width, asked.height);
    gtk_window_present(window);
  });
  connect<void(WebKitWebView*)>(view_, "close", [this](WebKitWebView*) {
    // window.close() closes what a page opened; the app's own windows stay.
    if (!app_window_) gtk_widget_destroy(GTK_WIDGET(toplevel_of(view_)));
  });
  connect<void(WebKitWebView*, GParamSpec*)>(view_, "notify::title", [this](WebKitWebView*, GParamSpec*) {
    const char* title = webkit_web_view_get_title(view_);
    // An empty title keeps the one the window has, and an app window does not take the page's
    // title; the handlers are told in either case.
    if (!app_window_ && title != nullptr && *title != '\0') gtk_window_set_title(toplevel_of(view_), title);
    each([&](ViewHandler& h) { h.on_title_changed(*this); });
  });
  connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      view_, "permission-request", [this](WebKitWebView*, WebKitPermissionRequest* request) -> gboolean {
        return first(false, [&](ViewHandler& h) { return h.on_permission_request(*this, request); });
      });
  connect<gboolean(WebKitWebView*, WebKitNotification*)>(
      view_, "show-notification", [this](WebKitWebView*, WebKitNotification* notification) -> gboolean {
        return first(false, [&](ViewHandler& h) { return h.on_notification(*this, notification); });
      });
  connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view_, "user-message-received", [this](WebKitWebView*, WebKitUserMessage* message) -> gboolean {
        return first(false, [&](ViewHandler& h) { return h.on_user_message(*this, message); });
      });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
    // Stored before the handlers run, so on_load_changed already finds the new address in
    // committed_uri() when a load commits.
    if (event == WEBKIT_LOAD_COMMITTED) {
      const char* uri = webkit_web_view_get_uri(view_);
      committed_uri_ = uri != nullptr ? uri : "";
    }
    if (event == WEBKIT_LOAD_FINISHED)
      support::log::lib().debug("window `{}` finished loading {}", label_, webkit_web_view_get_uri(view_));
    each([&](ViewHandler& h) { h.on_load_changed(*this, event); });
    if (event == WEBKIT_LOAD_FINISHED)
      app_.events().emit_window_event({.kind = WindowEvent::Kind::load_finished, .label = label_});
  });
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, char*, GError*)>(
      view_, "load-failed", [this](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error) -> gboolean {
        const std::string failed = uri != nullptr ? uri : "";
        // Which error it was decides whether a page of the app's own replaces the engine's.
        support::log::lib().info("window `{}` failed to load {}: {} {} ({})", label_, support::log::excerpt(failed),
                                 g_quark_to_string(error->domain), error->code, error->message);
        return first(false, [&](ViewHandler& h) { return h.on_load_failed(*this, failed, error); });
      });
  connect<gboolean(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags)>(
      view_, "load-failed-with-tls-errors",
      [this](WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags flags) -> gboolean {
        const std::string failed = uri != nullptr ? uri : "";
        return first(false, [&](ViewHandler& h) { return h.on_tls_failure(*this, failed, flags); });
      });
  // These run before the engine hands the event to the page, so the activation is there when
  // the page acts on it. A double click comes as two presses and a third event that is no
  // press of its own.
  connect<gboolean(GtkWidget*, GdkEventButton*)>(
      view_, "button-press-event", [this](GtkWidget*, GdkEventButton* event) {
        if (event->type == GDK_BUTTON_PRESS) activation_.button_pressed(UserActivation::Clock::now());
        // Handlers get the double click's third event too, since the test above guards only the
        // activation.
        return static_cast<gboolean>(first(false, [&](ViewHandler& h) { return h.on_button_press(*this, *event); }));
      });
  // The page sees each key first: the engine hands it back to GTK when the page left it alone,
  // and it then reaches the window, which offers it to the handlers (handle_key).
  connect<gboolean(GtkWidget*, GdkEventKey*)>(
      view_, "key-press-event", [this](GtkWidget*, GdkEventKey* event) -> gboolean {
        // A key that comes back from the page leaves here, before the handlers and the activation,
        // so one press is not offered or counted twice.
        if (keys_at_page_.handed_back(*event)) return FALSE;
        if (first(false, [&](ViewHandler& h) { return h.on_key_pressed(*this, *event); })) return TRUE;
        // A key that a handler took has returned above: it gives no activation and is not noted in
        // keys_at_page_ as passed to the page.
        activation_.key_pressed(*event, UserActivation::Clock::now());
        keys_at_page_.passed(*event);
        return FALSE;
      });
  connect<gboolean(GtkWidget*, GdkEventKey*)>(view_, "key-release-event", [this](GtkWidget*, GdkEventKey* event) {
    activation_.key_released(*event);
    return FALSE;
  });
  connect<gboolean(GtkWidget*, GdkEventFocus*)>(view_, "focus-out-event", [this](GtkWidget*, GdkEventFocus*) {
    // Without this, a key released while another widget has the focus would stay held, and its
    // next press here would look like a repeat and give no activation.
    activation_.focus_lost();
    return FALSE;
  });
  connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
      view_, "context-menu", [this](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit) {
        each([&](ViewHandler& h) { h.on_context_menu(*this, menu, hit); });
        // FALSE lets the engine show the menu with what the handlers added; TRUE would suppress
        // it.
        return FALSE;
      });
  connect<gboolean(GtkWidget*, GdkEventScroll*)>(view_, "scroll-event", [this](GtkWidget*, GdkEventScroll* event) {
    return static_cast<gboolean>(first(false, [&](ViewHandler& h) { return h.on_scroll(*this, *event); }));
  });
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view_, "web-process-terminated", [this](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        support::log::lib().warn("the web process of window `{}` ended: {}", label_, termination_reason(reason));
        each([&](ViewHandler& h) { h.on_web_process_terminated(*this, reason); });
      });
}

}  // namespace wick
