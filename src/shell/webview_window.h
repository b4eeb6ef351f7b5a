#pragma once
// A top-level GTK window holding one WebKit web view: the real implementation of the
// window boundary. GTK objects are touched on the UI thread only; the public operations
// post there and hold the window weakly, so a request for a closed window is a no-op.
#include "context/config.h"
#include "shell/menu.h"
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wick {

class App;
class View;
class WebviewExtension;

// The shell's view object of the window labelled `label`, while it is open. UI thread only.
View* view_of(const App& app, std::string_view label);

class WebviewWindow : public Window, public std::enable_shared_from_this<WebviewWindow> {
 public:
  // Creates the window (UI thread) without showing it, so that plugins can place it before
  // it is first mapped. `on_destroyed` runs when GTK destroys it. The view sits in a
  // GtkOverlay, the window's child, so extensions can lay native widgets over the page.
  // With a `related` view the new view shares its session and web process and loads
  // nothing by itself: the engine loads the page that asked for it.
  static std::shared_ptr<WebviewWindow> create(App& app, const context::WindowConfig& config,
                                               WebKitWebContext* web_context,
                                               const std::vector<std::unique_ptr<WebviewExtension>>& extensions,
                                               std::function<void(const std::string& label)> on_destroyed,
                                               WebKitWebView* related = nullptr);
  // The two halves of create, for a start that maps the window before the engine is up: the
  // window with its overlay and no view, then its view. A navigation asked for in between
  // is the view's first load instead of the start page.
  static std::shared_ptr<WebviewWindow> create_frame(App& app, const context::WindowConfig& config,
                                                     const std::vector<std::unique_ptr<WebviewExtension>>& extensions,
                                                     std::function<void(const std::string& label)> on_destroyed);
  void attach_view(WebKitWebContext* web_context, WebKitWebView* related = nullptr);
  ~WebviewWindow() override;

  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  void navigate(const support::url::Url& url) override;
  void show() override;
  void set_focus() override;

  support::Result<bool> is_maximized() const override;
  support::Result<bool> is_minimized() const override;
  support::Result<bool> is_fullscreen() const override;
  support::Result<bool> is_decorated() const override;
  support::Result<bool> is_visible() const override;
  support::Result<PhysicalSize> inner_size() const override;
  support::Result<PhysicalPosition> outer_position() const override;
  bool position_is_known() const override { return position_is_known_; }
  support::Result<std::vector<Monitor>> available_monitors() const override;
  void set_decorations(bool decorated) override;
  void set_outer_position(PhysicalPosition position) override;
  void set_inner_size(PhysicalSize size) override;
  void maximize() override;
  void set_fullscreen(bool fullscreen) override;
  void show_notice(Notice notice, NoticeHandler on_action) override;
  void hide_notice() override;

  support::Result<bool> has_flag(WindowFlag flag) const override;
  support::Result<std::string> title() const override;
  support::Result<double> scale_factor() const override;
  support::Result<PhysicalPosition> inner_position() const override;
  support::Result<PhysicalSize> outer_size() const override;
  support::Result<PhysicalPosition> cursor_position() const override;
  support::Result<Theme> theme() const override;
  support::Result<PhysicalRect> webview_bounds() const override;
  void hide() override;
  void close() override;
  void minimize() override;
  void unmaximize() override;
  void set_title(const std::string& title) override;
  void start_dragging() override;
  void toggle_devtools() override;
  void set_menu(std::shared_ptr<MenuEntry> menu) override;
  void popup_menu(std::shared_ptr<MenuEntry> menu, std::optional<PhysicalPosition> at) override;

  GtkWindow* gtk_window() const { return window_; }
  GtkOverlay* overlay() const { return overlay_; }
  // nullptr until attach_view.
  WebKitWebView* web_view() const { return view_; }

  // Opens a pop-up that this window's page asked for (UI thread): a child window whose view
  // is related to this one (same session, window.opener and postMessage keep working), wired
  // like every web view, kept in the application's window registry and announced to the
  // plugins as every window is. It stays hidden until the page is ready to show it, takes
  // the size the page asked for, follows the page's title and closes on window.close()
  // (shell/view.cpp). Returns the view for the engine to load the page in.
  WebKitWebView* open_popup(const context::WindowConfig& config);

 private:
  explicit WebviewWindow(std::string label) : label_(std::move(label)) {}
  // Runs fn with this window on the UI thread, unless the window is gone by then.
  void on_ui(std::function<void(WebviewWindow&)> fn);

  // Runs fn with this window on the UI thread and waits for its answer; fails when the window
  // is gone. Every query takes the one road to the UI thread, wait_on_ui, so an answer type
  // brings no waiting machinery of its own.
  template <class T, class F>
  support::Result<T> query(F fn) const {
    std::optional<T> answer;
    if (!wait_on_ui([&fn, &answer](const WebviewWindow& window) { answer = fn(window); }))
      return support::fail("the window is gone");
    return std::move(*answer);
  }
  // Runs fn with this window on the UI thread and waits for it; false when the window is gone.
  bool wait_on_ui(const std::function<void(const WebviewWindow&)>& fn) const;

  static PhysicalSize inner_size_of(GtkWindow* window);
  static PhysicalPosition outer_position_of(GtkWindow* window);
  // Wayland: the compositor places windows and keeps where to itself.
  static bool compositor_places_windows(GtkWindow* window);
  static Monitor monitor_of(GdkMonitor* monitor, bool primary);
  // Puts `bar` above the page, in place of the menu bar shown before (nullptr: none).
  void show_menu_bar(GtkWidget* bar);

  // The keys the page and the bars leave alone: F6 and the view's handlers (shell/bars.h).
  void connect_keys();
  // Emits the shell's own window events (resize, move, focus, close requests, ...).
  void connect_window_events();
  // Keeps the configured size limits where they fit the monitor's work area, and the window
  // within it where they do not. UI thread; does nothing while the monitor stays the same and
  // its frame was measured.
  void fit_to_monitor();

  App* app_ = nullptr;
  bool position_is_known_ = true;  // set at creation, from the window's display
  std::string label_;
  context::WindowConfig config_;
  GtkWindow* window_ = nullptr;                    // owned by GTK's toplevel list until destroyed
  GtkOverlay* overlay_ = nullptr;                  // child of window_
  WebKitWebView* view_ = nullptr;                  // child of overlay_
  std::optional<std::string> pending_navigation_;  // asked for before the view existed
  std::function<void(const std::string&)> on_destroyed_;
  const std::vector<std::unique_ptr<WebviewExtension>>* extensions_ = nullptr;  // the runtime's, lives until exit
  int width_ = -1, height_ = -1, x_ = G_MININT, y_ = G_MININT;                  // last reported, physical pixels
  struct Room {  // the work area of the window's monitor less the frame, logical pixels
    GdkMonitor* monitor = nullptr;
    int width = 0, height = 0;
    bool framed = false;  // the window manager's frame around the mapped window was measured
  };
  Room fitted_;  // what fit_to_monitor last fitted the window to
  // The size limits last given to GTK. Giving them again makes GTK ask for the size it last
  // asked for, which would undo a resize the window manager has just made.
  std::optional<std::array<int, 5>> size_limits_;  // mask, minimum and maximum width and height
  std::unique_ptr<ShownMenu> menu_bar_;
  GtkWidget* menu_bar_widget_ = nullptr;
};

}  // namespace wick
