#pragma once
// Named events with a JSON payload, for core listeners and page listeners alike.
//
// One registry holds both kinds and one counter numbers them, so an event id names exactly
// one listener whoever registered it. Core listeners run synchronously on the emitting
// thread, whichever it is: the UI thread for the shell's window events, the worker running
// a page's "emit" command, the D-Bus owner thread for a handed-over link. A listener that
// needs the UI thread hands its work over itself (ui::post). Page listeners are
// reached through the page sink the bridge installs, which evaluates the delivery script in
// the page. The registry lock is not held while either runs, so a listener may listen or
// emit itself.
//
// The shell's window events reach C++ as typed values (WindowEvent, listen_window), only
// from the shell and on the UI thread; pages and name listeners get them as the JSON events
// "wick://…", which a page may also emit itself.
#include "shell/payload.h"
#include "shell/window.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wick {

struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // empty for Any and App
};

struct Event {
  std::string name;
  std::string payload;  // JSON text
  std::uint32_t id;     // the listener's event id
};

// Events the shell emits by itself about one window (see Events::emit_window_event).
namespace window_events {
inline constexpr std::string_view kResize = "wick://resize";                   // {"width", "height"}
inline constexpr std::string_view kMove = "wick://move";                       // {"x", "y"}
inline constexpr std::string_view kCloseRequested = "wick://close-requested";  // null
inline constexpr std::string_view kDestroyed = "wick://destroyed";             // null
inline constexpr std::string_view kFocus = "wick://focus";                     // null
inline constexpr std::string_view kBlur = "wick://blur";                       // null
inline constexpr std::string_view kScaleChange = "wick://scale-change";        // {"scaleFactor", "size"}
inline constexpr std::string_view kLoadFinished = "wick://load-finished";  // null; the page in the window has loaded
}  // namespace window_events

// One event of one window, for C++ listeners.
struct WindowEvent {
  enum class Kind { resized, moved, close_requested, destroyed, focused, blurred, scale_changed, load_finished };
  Kind kind;
  std::string label;
  PhysicalSize size{};          // resized: the inner size; scale_changed: the window's size
  PhysicalPosition position{};  // moved: the frame's top-left corner
  double scale_factor = 1;      // scale_changed
};

class Events {
 public:
  using WindowListener = std::function<void(const WindowEvent&)>;

  using Handler = std::function<void(const Event&)>;
  // Delivers one emit to one web view: the event name, the payload as JSON text and the ids
  // of that view's page listeners the emit addresses (never empty). Called on the emitting
  // thread; the sink hands the page's work to the UI thread.
  using PageSink = std::function<void(const std::string& webview_label, std::string_view name,
                                      const std::string& payload, const std::vector<std::uint32_t>& ids)>;

  // Registers a core listener; returns its event id. `handler` runs on each emitting thread.
  std::uint32_t listen(std::string name, EventTarget target, Handler handler);
  void unlisten(std::uint32_t id);

  // The next event id of the run (one counter from 0, shared by core and page listeners).
  std::uint32_t next_id() { return next_id_++; }

  // Page listeners, by the web view whose page registered them; `id` comes from next_id().
  void add_page_listener(std::string webview_label, std::string name, std::uint32_t id, EventTarget target);
  // Removes one page listener of a web view; false when it has none with that name and id.
  bool remove_page_listener(std::string_view webview_label, std::string_view name, std::uint32_t id);
  // Forgets every page listener of a web view (its page was replaced or the view is gone).
  void remove_page_listeners(std::string_view webview_label);
  void set_page_sink(PageSink sink);

  // Delivers to every listener of `name`, whatever its target.
  void emit(std::string_view name, const Json& payload);
  // Delivers to the listeners that `target` addresses.
  void emit_to(const EventTarget& target, std::string_view name, const Json& payload);
  // A typed listener for the events of the window labelled `label`; `unlisten` removes it.
  // It runs on the UI thread: only the shell emits typed window events.
  std::uint32_t listen_window(std::string label, WindowListener listener);
  // A shell window event (UI thread): to the window's typed listeners, and as its "wick://"
  // JSON event once to each listener whose target names the window, as "AnyLabel", "Window"
  // or "WebviewWindow".
  void emit_window_event(const WindowEvent& event);

  // Whether the shell leaves a close request of the window to its page: true when a page
  // listens for close requests with a "Window" or "WebviewWindow" target naming it.
  bool close_is_prevented(std::string_view window_label) const;

 private:
  struct CoreListener {
    std::uint32_t id;
    std::string name;
    EventTarget target;
    Handler handler;
  };
  struct PageListener {
    std::uint32_t id;
    EventTarget target;
  };
  // web view label -> event name -> listeners
  using PageListeners =
      std::map<std::string, std::map<std::string, std::vector<PageListener>, std::less<>>, std::less<>>;

  struct TypedWindowListener {
    std::uint32_t id;
    std::string label;
    WindowListener listener;
  };

  void deliver(std::string_view name, const Json& payload, const std::function<bool(const EventTarget&)>& chosen);

  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex lock_;
  std::vector<CoreListener> core_;
  std::vector<TypedWindowListener> window_listeners_;
  PageListeners pages_;
  PageSink page_sink_;
};

// Whether an emit to `to` reaches a listener registered with target `listener`.
bool addresses(const EventTarget& to, const EventTarget& listener);

}  // namespace wick
