#pragma once
// What runs for one web view's engine signals. The shell connects each signal it needs once
// per view (shell/view.h) and runs the view's handlers in the order of their stage;
// extensions add handlers, one per stage, when the view is made. A handler overrides what it
// takes part in; everything else passes to the next one.
//
// Every handler method runs on the UI thread, inside the engine's signal.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace wick {

class View;

// Where a handler runs among the others, first to last. The order is policy: each stage
// relies on the ones before it having taken what is theirs.
enum class Stage {
  guard,          // the shell's own: no page reaches the bridge's transport or local content
  bridge,         // the page bridge: numbers the documents, answers the pages' messages
  error_page,     // the offline page: takes failed loads and its own "Try again now" link
  recovery,       // a renderer that ended: reloads the page, or shows the crash page
  routing,        // the link policy: where navigations and new windows go, pop-ups
  downloads,      // what the view cannot show becomes a download
  notifications,  // the page's notifications and their permission
  media,          // camera, microphone and screen permissions
  spelling,       // the first key typed starts spell checking
  input,          // the app's keys, mouse buttons and Ctrl + wheel: find, history, zoom, print
  observers,      // what only watches: the unread count
  last_page,      // the picture of the page kept for the next start, and the start's cover
};

// A handler's answer to a policy decision. `pass` leaves it to the next handler; when every
// handler passes, the engine's default applies.
enum class Decision { pass, use, ignore, download };

// One navigation as the engine describes it, read once for every handler.
struct NavigationFacts {
  std::string target;  // the address the navigation goes to
  WebKitNavigationType type = WEBKIT_NAVIGATION_TYPE_OTHER;
  bool new_window = false;    // a target=_blank link, window.open or a form aimed at a new window
  bool user_gesture = false;  // started from the user's click or key press, by a link or a script
  bool redirect = false;      // continues whatever started it
  // The origin of the document that started it, from the referrer the engine attaches;
  // empty when the referrer policy withholds it or the shell started the navigation.
  std::string initiator_origin;
  bool shell_started = false;                // the shell's own load (View::load_as_shell), not a page's
  WebKitNavigationAction* action = nullptr;  // the engine's, for what the facts leave out

  // The user followed a link: not a script (a script's click on a link is of the same type,
  // without the gesture), a form or a redirect.
  bool link_clicked() const { return type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && user_gesture && !redirect; }
  bool form() const {
    return type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  }
};

// A response the view is about to show or download.
struct ResponseFacts {
  std::string uri;
  bool main_frame = false;  // the main resource of the top frame
  unsigned status = 0;
  std::uint64_t content_length = 0;
  bool mime_type_supported = true;
  WebKitURIResponse* response = nullptr;
};

// A request for a new view. `view` is the new view when a handler opens one.
struct NewWindow {
  enum class Kind { pass, refuse, open } kind = Kind::pass;
  WebKitWebView* view = nullptr;

  static NewWindow pass() { return {}; }
  static NewWindow refuse() { return {Kind::refuse, nullptr}; }
  static NewWindow open(WebKitWebView* view) { return {Kind::open, view}; }
};

class ViewHandler {
 public:
  virtual ~ViewHandler() = default;

  // "decide-policy" for a navigation in the view (not a new window).
  virtual Decision on_navigation(View&, const NavigationFacts&) { return Decision::pass; }
  // "decide-policy" for a response.
  virtual Decision on_response(View&, const ResponseFacts&) { return Decision::pass; }
  // "create" and "decide-policy" for a new window: the first handler that does not pass
  // decides. A new window that nobody opens is not opened.
  virtual NewWindow on_new_window(View&, const NavigationFacts&) { return NewWindow::pass(); }
  // "ready-to-show" of a view a page opened: `ignore` keeps it from being shown.
  virtual Decision on_ready_to_show(View&) { return Decision::pass; }
  // "permission-request": true when the handler answers (now or later).
  virtual bool on_permission_request(View&, WebKitPermissionRequest*) { return false; }
  // "show-notification": true when the handler shows it.
  virtual bool on_notification(View&, WebKitNotification*) { return false; }
  // "user-message-received": true when the handler takes the message.
  virtual bool on_user_message(View&, WebKitUserMessage*) { return false; }
  // "load-failed" of the top frame, and "load-failed-with-tls-errors": true when the handler
  // shows a page of its own instead of the engine's error.
  virtual bool on_load_failed(View&, const std::string& /*uri*/, const GError*) { return false; }
  virtual bool on_tls_failure(View&, const std::string& /*uri*/, GTlsCertificateFlags) { return false; }
  // Each key pressed on the view, before the page sees it (once, though the engine hands a key
  // the page left alone back to GTK): true when the app takes it from the page, which is only
  // for the few keys the engine would otherwise use up itself.
  virtual bool on_key_pressed(View&, const GdkEventKey&) { return false; }
  // A key the page left alone (it did not call preventDefault), or that a bar over the page
  // with the focus did not take: true when the handler used it as a shortcut of the app's.
  virtual bool on_key(View&, const GdkEventKey&) { return false; }
  // "scroll-event" and "button-press-event" of the view: true when the handler used the event.
  virtual bool on_scroll(View&, const GdkEventScroll&) { return false; }
  virtual bool on_button_press(View&, const GdkEventButton&) { return false; }
  // "context-menu": the handler may add to `menu`, which the engine shows after all handlers.
  virtual void on_context_menu(View&, WebKitContextMenu*, WebKitHitTestResult*) {}
  // True while the handler shows a page of its own in place of the one the view was asked
  // for (the offline page, the crash page), or is loading it.
  virtual bool shows_stand_in_page() const { return false; }
  // Observed by every handler, in stage order.
  virtual void on_load_changed(View&, WebKitLoadEvent) {}
  virtual void on_title_changed(View&) {}
  virtual void on_web_process_terminated(View&, WebKitWebProcessTerminationReason) {}
};

}  // namespace wick
