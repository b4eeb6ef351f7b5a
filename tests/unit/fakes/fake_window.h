/*
 * Stands in for a real window by keeping its state in public fields and a log of what it was
 * asked. Queries pass through ask(), which logs the name and then gives the matching field or an
 * error. Actions that change state pass through act(), which logs the call, updates the field and
 * then runs on_action; the other commands only log through record(). Both kinds of entry land in
 * calls_, so a test can check how queries and actions followed each other.
 */
#pragma once
// The one fake of the test suite: a window that records what it was asked to do. Its state
// (geometry, flags, monitors) is plain data a test sets; a query named in `failing` fails
// with "<name> failed", and `on_action` runs after every action, as a real window's own
// events would follow it.
#include "shell/window.h"
#include "support/url/url.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fakes {

class FakeWindow : public wick::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  // Log only: no field changes and on_action does not run. The same holds for close,
  // start_dragging, toggle_devtools and the menu and notice calls.
  void navigate(const support::url::Url& url) override { record("navigate " + url.href()); }
  void show() override {
    act("show", [this] { visible = true; });
  }
  void set_focus() override {
    act("focus", [] {});
  }

  support::Result<bool> is_maximized() const override { return ask("is_maximized", maximized); }
  support::Result<bool> is_minimized() const override { return ask("is_minimized", minimized); }
  support::Result<bool> is_fullscreen() const override { return ask("is_fullscreen", fullscreen); }
  support::Result<bool> is_decorated() const override { return ask("is_decorated", decorated); }
  support::Result<bool> is_visible() const override { return ask("is_visible", visible); }
  support::Result<wick::PhysicalSize> inner_size() const override { return ask("inner_size", size); }
  support::Result<wick::PhysicalPosition> outer_position() const override { return ask("outer_position", position); }
  // Leaves no entry in the log and cannot be made to fail through `failing`.
  bool position_is_known() const override { return position_known; }
  support::Result<std::vector<wick::Monitor>> available_monitors() const override {
    return ask("available_monitors", monitors);
  }

  void set_decorations(bool on) override {
    act(on ? "set_decorations true" : "set_decorations false", [this, on] { decorated = on; });
  }
  void set_outer_position(wick::PhysicalPosition p) override {
    act("set_outer_position " + std::to_string(p.x) + "," + std::to_string(p.y), [this, p] { position = p; });
  }
  void set_inner_size(wick::PhysicalSize s) override {
    act("set_inner_size " + std::to_string(s.width) + "x" + std::to_string(s.height), [this, s] { size = s; });
  }
  void maximize() override {
    // Sets the flag alone; size and position keep their values, so a test that needs the maximized
    // geometry sets it, for instance in on_action.
    act("maximize", [this] { maximized = true; });
  }
  void set_fullscreen(bool on) override {
    act(on ? "set_fullscreen true" : "set_fullscreen false", [this, on] { fullscreen = on; });
  }

  // The entry does not say which flag was asked for, and "has_flag" in `failing` makes the query
  // fail for every flag.
  support::Result<bool> has_flag(wick::WindowFlag flag) const override { return ask("has_flag", flags.contains(flag)); }
  support::Result<std::string> title() const override { return ask("title", window_title); }
  support::Result<double> scale_factor() const override { return ask("scale_factor", scale); }
  support::Result<wick::PhysicalPosition> inner_position() const override {
    return ask("inner_position", inner_origin);
  }
  support::Result<wick::PhysicalSize> outer_size() const override { return ask("outer_size", frame_size); }
  support::Result<wick::PhysicalPosition> cursor_position() const override { return ask("cursor_position", cursor); }
  support::Result<wick::Theme> theme() const override { return ask("theme", window_theme); }
  support::Result<wick::PhysicalRect> webview_bounds() const override { return ask("webview_bounds", webview); }

  void hide() override {
    act("hide", [this] { visible = false; });
  }
  void close() override { record("close"); }
  void minimize() override {
    act("minimize", [this] { minimized = true; });
  }
  void unmaximize() override {
    act("unmaximize", [this] { maximized = false; });
  }
  void set_title(const std::string& title) override {
    act("set_title " + title, [this, title] { window_title = title; });
  }
  void start_dragging() override { record("start_dragging"); }
  void toggle_devtools() override { record("toggle_devtools"); }
  void set_menu(std::shared_ptr<wick::MenuEntry> menu) override { record(menu ? "set_menu" : "set_menu none"); }
  // The menu itself is not kept; the entry tells only whether a position was given, and which.
  void popup_menu(std::shared_ptr<wick::MenuEntry>, std::optional<wick::PhysicalPosition> at) override {
    record(at ? "popup_menu " + std::to_string(at->x) + "," + std::to_string(at->y) : "popup_menu");
  }

  // The handler is dropped, so the fake never answers a notice.
  void show_notice(wick::Notice notice, NoticeHandler) override { (void)record("show_notice " + notice.text); }
  void hide_notice() override { (void)record("hide_notice"); }

  // Returns a copy made under the lock, so a test can walk through it while other threads go on
  // recording.
  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

  // Plain state; set it before the window is shared between threads.
  bool maximized = false, minimized = false, fullscreen = false, decorated = true, visible = true;
  wick::PhysicalSize size{800, 600};
  wick::PhysicalPosition position{10, 20};
  bool position_known = true;  // false: as on Wayland
  std::vector<wick::Monitor> monitors{{{0, 0}, {1920, 1080}, 1}};
  std::set<wick::WindowFlag> flags{wick::WindowFlag::resizable, wick::WindowFlag::closable};
  std::string window_title = "fake";
  double scale = 1;
  // Independent of `position` and `size`: after set_inner_size the frame is still 800x630 unless
  // the test changes frame_size too.
  wick::PhysicalPosition inner_origin{10, 40}, cursor{0, 0};
  wick::PhysicalSize frame_size{800, 630};
  wick::Theme window_theme = wick::Theme::light;
  wick::PhysicalRect webview{{0, 0}, {800, 600}};
  // Matched against the first word of an entry. Naming an action here has no effect, because act()
  // ignores the result of record().
  std::set<std::string> failing;  // query names that fail
  std::function<void(FakeWindow&)> on_action;

 private:
  // The name is the entry up to its first space: "set_title My page" gives "set_title", and an
  // entry without a space is its own name. It has to be cut out before the string is moved into
  // the log. The entry is added before `failing` is looked at, so a failed query is logged as
  // well.
  support::Result<> record(std::string call) const {
    const auto name = call.substr(0, call.find(' '));
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
    if (failing.contains(name)) return support::fail(name + " failed");
    return {};
  }

  // The lock is released again before the value is copied, so it guards the log and not the state
  // fields.
  template <class T>
  support::Result<T> ask(std::string name, const T& value) const {
    if (auto asked = record(std::move(name)); !asked) return support::error_of(asked);
    return value;
  }

  template <class F>
  void act(std::string call, F apply) {
    (void)record(std::move(call));
    // The field changes before on_action runs, so the callback sees the new state. The lock is not
    // held here, so the callback may call the window again; an action called from it runs
    // on_action once more, and the callback must end that recursion itself.
    apply();
    if (on_action) on_action(*this);
  }

  std::string label_;
  // Mutable, like the log, because const queries record themselves too.
  mutable std::mutex lock_;
  mutable std::vector<std::string> calls_;
};

}  // namespace fakes
