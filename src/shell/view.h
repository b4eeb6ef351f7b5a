#pragma once
// The shell's object for one web view: the view's pipeline and its per-view state. It
// connects each engine signal the app takes part in exactly once and runs the handlers the
// extensions added, in the order of their stage (shell/view_handler.h), computing what the
// engine says about a navigation once for all of them. The engine view owns it: it goes with
// the view, after the view's signals are gone. UI thread only.
#include "shell/passed_keys.h"
#include "shell/user_activation.h"
#include "shell/view_handler.h"

#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace wick {

class App;
class Window;

class View {
 public:
  // Attaches a new view object to `view` and connects its signals. `app_window` is true for
  // the app's configured windows, false for pop-ups a page opened.
  static View& attach(WebKitWebView* view, std::string label, bool app_window, App& app);
  // The view object the shell attached to `view`; nullptr for an engine view it did not make.
  static View* of(WebKitWebView* view);

  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View();

  WebKitWebView* web_view() const { return view_; }
  // The label of the view's window (and of the view itself: each window has one).
  const std::string& label() const { return label_; }
  bool app_window() const { return app_window_; }
  App& app() const { return app_; }
  // The view's window while it is in the application's registry.
  std::shared_ptr<Window> window() const;

  // The address of the document the top frame shows, from its last committed load: the
  // view's own address moves ahead of it as soon as a navigation starts.
  const std::string& committed_uri() const { return committed_uri_; }

  // Whether a handler shows a page of its own in place of the one the view was asked for
  // (shell/view_handler.h): what the view shows is not the web app's.
  bool shows_stand_in_page() const;

  // Adds the handler of `stage`; each stage has at most one handler per view.
  void add(Stage stage, std::unique_ptr<ViewHandler> handler);
  template <class H>
  H* handler(Stage stage) const {
    return dynamic_cast<H*>(handlers_[static_cast<std::size_t>(stage)].get());
  }

  // The user's activation of the view, as a browser counts it (shell/user_activation.h): each
  // press of a mouse button on the view, and each key press there that the app did not take
  // before the page and that is not Escape, a modifier or a repeat, gives one for
  // UserActivation::kLifetime (the page sees every other key before the app). What a page
  // starts outside itself (the desktop's opener, a deep link, a new window, a download) takes
  // it, so a press starts one such thing however many
  // the page's script asks for. True when there was one to take.
  bool take_activation();

  // Offers a key the page left alone, or a bar over the page did not take, to the handlers as
  // a shortcut of the app's; true when one used it. The view's window calls it: a key reaches
  // the window once the page or the focused bar has passed on it.
  bool handle_key(const GdkEventKey& event);

  // Loads `uri` as the shell's own navigation (NavigationFacts::shell_started), which the
  // guard lets through even where no page may go (local content).
  void load_as_shell(const std::string& uri);

 private:
  View(WebKitWebView* view, std::string label, bool app_window, App& app);
  void connect();

  template <class Fn>
  void each(Fn&& fn);
  // The first handler, in stage order, whose answer is not `pass`.
  template <class R, class Fn>
  R first(R pass, Fn&& fn);

  // Whether the shell started this navigation to `uri` itself. Each of the shell's loads
  // leaves a mark that its navigation uses up (a hand-over may load the same address twice in
  // a row); a navigation that is not the shell's ends them all, a redirect leaves them.
  bool take_shell_navigation(std::string_view uri, bool redirect);
  Decision decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  GtkWidget* create(WebKitNavigationAction* action);

  WebKitWebView* view_;
  std::string label_;
  bool app_window_;
  App& app_;
  std::string committed_uri_;
  std::vector<std::string> shell_navigations_;  // what the shell has just asked the view to load
  UserActivation activation_;
  PassedKeys keys_at_page_;
  static constexpr std::size_t kStages = static_cast<std::size_t>(Stage::last_page) + 1;
  std::array<std::unique_ptr<ViewHandler>, kStages> handlers_;
};

// The facts of a navigation as the engine describes it.
NavigationFacts navigation_facts(WebKitNavigationAction* action, bool new_window);

}  // namespace wick
