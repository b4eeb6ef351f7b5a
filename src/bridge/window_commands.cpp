// The "window" and "webview" groups: thin commands over the window boundary. A window
// command acts on the window its optional `label` names, else on the caller's own.
#include "bridge/builtin_commands.h"
#include "bridge/command_args.h"

#include <algorithm>

namespace wick::bridge {
namespace {

using Reply = support::Result<Payload>;

// The shared pointer returned here keeps the window object alive while the command uses it. A
// label that matches no window is an error; it does not fall back to the caller's window.
support::Result<std::shared_ptr<Window>> target_window(const App& app, const Call& call) {
  auto label = call.optional<std::string>("label");
  if (!label) return support::error_of(label);
  auto window = app.window(label->value_or(call.caller().window_label));
  if (!window) return support::fail("window not found");
  return window;
}

// A command that answers from the target window. One closure type serves them all, which
// keeps the group small.
using WindowAnswer = Reply (*)(Window&, const Call&);
// The window is looked up at each call and not when the command is built, so one command serves
// windows opened later. `app` is held by reference and must outlive the command. `answer` is a
// plain function pointer, so the lambdas given here cannot capture anything and must take what
// they need from the window and the call.
Command on_window(const App& app, std::string name, WindowAnswer answer) {
  return {std::move(name), Runs::on_ui_thread, [&app, answer](const Call& call) -> Reply {
            auto window = target_window(app, call);
            if (!window) return support::error_of(window);
            return answer(**window, call);
          }};
}

// An action of the target window, answered with null.
Command window_action(const App& app, std::string name, void (Window::*act)()) {
  return {std::move(name), Runs::on_ui_thread, [&app, act](const Call& call) -> Reply {
            auto window = target_window(app, call);
            if (!window) return support::error_of(window);
            ((**window).*act)();
            return nullptr;
          }};
}

// A query's value as the page sees it.
template <class T, class F>
Reply answer_with(support::Result<T> value, F to_json) {
  // An error passes through unchanged and `to_json` does not run, so converters need not handle a
  // failed query.
  if (!value) return support::error_of(value);
  return Json(to_json(*value));
}

// A monitor without a name is sent as null, so the page can tell it from a named one. The work
// area has its own position and size, next to those of the whole monitor.
Json monitor_json(const Monitor& monitor) {
  return {{"name", monitor.name.empty() ? Json(nullptr) : Json(monitor.name)},
          {"size", size_json(monitor.size)},
          {"position", position_json(monitor.position)},
          {"workArea",
           {{"position", position_json(monitor.work_area.position)}, {"size", size_json(monitor.work_area.size)}}},
          {"scaleFactor", monitor.scale_factor}};
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so
// side-by-side monitors never both claim a point. With one at x 0 and 1920 wide and the next
// starting at 1920, x = 1919.5 is on the first and x = 1920 on the second.
bool contains(const PhysicalRect& rect, double x, double y) {
  return x >= rect.position.x && y >= rect.position.y && x < rect.position.x + static_cast<double>(rect.size.width) &&
         y < rect.position.y + static_cast<double>(rect.size.height);
}

// The shared area in square pixels, computed in 64 bits so that large coordinates and their
// product have room. For a window at x 1800, 400 wide, a monitor covering 0 to 1920 shares
// min(2200, 1920) - max(1800, 0) = 120 columns, and one covering 1920 to 3840 shares 280.
std::int64_t overlap(const PhysicalRect& a, const PhysicalRect& b) {
  auto span = [](std::int64_t a_start, std::int64_t a_length, std::int64_t b_start, std::int64_t b_length) {
    // Without the floor at zero, rectangles apart on both axes would give two negative spans and a
    // positive product: -10 times -20 would count as an area of 200.
    return std::max<std::int64_t>(0, std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start));
  };
  return span(a.position.x, a.size.width, b.position.x, b.size.width) *
         span(a.position.y, a.size.height, b.position.y, b.size.height);
}

// The monitor `chosen` picks among the window's monitors, or null.
template <class F>
Reply one_monitor(const Window& window, F chosen) {
  // `chosen` returns a pointer into this list, so the list has to stay alive until monitor_json
  // has copied the values out.
  auto monitors = window.available_monitors();
  if (!monitors) return support::error_of(monitors);
  auto picked = chosen(*monitors);
  // Three outcomes are kept apart: an error is passed on, a null pointer becomes a JSON null, and
  // a monitor becomes its object.
  if (!picked) return support::error_of(picked);
  return *picked ? monitor_json(**picked) : Json(nullptr);
}

using Found = support::Result<const Monitor*>;

Reply current_monitor(Window& window, const Call&) {
  // The lambda captures the window because the choice needs its outer position and size, and a
  // failure to read either is returned as the command's error.
  return one_monitor(window, [&window](const std::vector<Monitor>& monitors) -> Found {
    auto position = window.outer_position();
    if (!position) return support::error_of(position);
    auto size = window.outer_size();
    if (!size) return support::error_of(size);
    // The monitor that shows most of the window.
    const PhysicalRect frame{*position, *size};
    const Monitor* best = nullptr;
    // Starting at zero with a strict comparison means that a window outside every monitor finds
    // none and is answered with null. On a tie the monitor listed first is kept: with 72000 shared
    // on both, the second does not replace it.
    std::int64_t most = 0;
    for (const auto& monitor : monitors)
      if (const auto shown = overlap(frame, {monitor.position, monitor.size}); shown > most) {
        most = shown;
        best = &monitor;
      }
    return best;
  });
}

// Answers with the first monitor marked primary, or null when none is. The address must be that of
// the list element, not of a copy, because one_monitor reads it after the lambda has returned.
Reply primary_monitor(Window& window, const Call&) {
  return one_monitor(window, [](const std::vector<Monitor>& monitors) -> Found {
    auto primary = std::ranges::find(monitors, true, &Monitor::primary);
    return primary == monitors.end() ? nullptr : &*primary;
  });
}

// Both coordinates are required and are read before the monitors are queried. They are compared
// with monitor positions as given, without scaling. A point in a gap between monitors is answered
// with null.
Reply monitor_from_point(Window& window, const Call& call) {
  auto x = call.required<double>("x");
  if (!x) return support::error_of(x);
  auto y = call.required<double>("y");
  if (!y) return support::error_of(y);
  return one_monitor(window, [x = *x, y = *y](const std::vector<Monitor>& monitors) -> Found {
    auto found = std::ranges::find_if(monitors, [x, y](const Monitor& monitor) {
      return contains({monitor.position, monitor.size}, x, y);
    });
    return found == monitors.end() ? nullptr : &*found;
  });
}

// Maximizes a window that is not, restores one that is.
Reply toggle_maximize(Window& window) {
  // The state must be known before acting: if it cannot be read, the error is returned and the
  // window is left alone.
  auto maximized = window.is_maximized();
  if (!maximized) return support::error_of(maximized);
  if (*maximized)
    window.unmaximize();
  else
    window.maximize();
  return nullptr;
}

// Gives the is_ methods and has_flag one way to answer, since both yield a bool that may have
// failed.
Reply flag_of(support::Result<bool> flag) {
  return answer_with(std::move(flag), [](bool on) { return on; });
}

std::vector<Command> flag_queries(const App& app) {
  // The window's yes-or-no facts, one command each.
  const std::pair<const char*, WindowAnswer> queries[] = {
      {"is_fullscreen", [](Window& w, const Call&) { return flag_of(w.is_fullscreen()); }},
      {"is_minimized", [](Window& w, const Call&) { return flag_of(w.is_minimized()); }},
      {"is_maximized", [](Window& w, const Call&) { return flag_of(w.is_maximized()); }},
      {"is_decorated", [](Window& w, const Call&) { return flag_of(w.is_decorated()); }},
      {"is_visible", [](Window& w, const Call&) { return flag_of(w.is_visible()); }},
      {"is_focused", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::focused)); }},
      {"is_resizable", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::resizable)); }},
      {"is_maximizable", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::maximizable)); }},
      {"is_minimizable", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::minimizable)); }},
      {"is_closable", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::closable)); }},
      {"is_enabled", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::enabled)); }},
      {"is_always_on_top", [](Window& w, const Call&) { return flag_of(w.has_flag(WindowFlag::always_on_top)); }},
  };
  std::vector<Command> commands;
  // Each row becomes its own command, so a new yes-or-no query needs just another row in the
  // table.
  for (const auto& [name, query] : queries) commands.push_back(on_window(app, name, query));
  return commands;
}

// Where a web view is, by its optional `label`, else the caller's.
support::Result<std::shared_ptr<Window>> target_webview(const App& app, const Call& call) {
  auto label = call.optional<std::string>("label");
  if (!label) return support::error_of(label);
  // value_or returns a temporary string, and binding it to this reference keeps it alive for the
  // whole function.
  const auto& wanted = label->value_or(call.caller().webview_label);
  // `wanted` is a web view's label while App finds windows by window label, so the windows are
  // searched one by one. A label whose window is not found is skipped, and the first match wins.
  for (const auto& window_label : app.window_labels())
    if (auto window = app.window(window_label); window && window->webview_label() == wanted) return window;
  return support::fail("webview not found");
}

// Like on_window, but `answer` gets only the web view's bounds. They are fetched here, so a
// failure to read them is handled once for the position and size commands.
Command on_webview(const App& app, std::string name, Reply (*answer)(const PhysicalRect&)) {
  return {std::move(name), Runs::on_ui_thread, [&app, answer](const Call& call) -> Reply {
            auto window = target_webview(app, call);
            if (!window) return support::error_of(window);
            auto bounds = (*window)->webview_bounds();
            if (!bounds) return support::error_of(bounds);
            return answer(*bounds);
          }};
}

}  // namespace

// Joins three sets into one list: the flag queries, the commands written out here and the plain
// actions. The closures refer to `app`, which must outlive the list.
std::vector<Command> window_commands(const App& app) {
  auto commands = flag_queries(app);
  std::vector<Command> rest{
      {"get_all_windows", Runs::on_ui_thread, [&app](const Call&) -> Reply { return Json(app.window_labels()); }},
      on_window(app, "title", [](Window& w, const Call&) { return answer_with(w.title(), [](auto& t) { return t; }); }),
      on_window(app, "scale_factor",
                [](Window& w, const Call&) { return answer_with(w.scale_factor(), [](double s) { return s; }); }),
      on_window(app, "inner_position",
                [](Window& w, const Call&) { return answer_with(w.inner_position(), position_json); }),
      on_window(app, "outer_position",
                [](Window& w, const Call&) { return answer_with(w.outer_position(), position_json); }),
      on_window(app, "inner_size", [](Window& w, const Call&) { return answer_with(w.inner_size(), size_json); }),
      on_window(app, "outer_size", [](Window& w, const Call&) { return answer_with(w.outer_size(), size_json); }),
      on_window(app, "cursor_position",
                [](Window& w, const Call&) { return answer_with(w.cursor_position(), position_json); }),
      on_window(app, "theme",
                [](Window& w, const Call&) {
                  // Whatever is not dark is reported as "light", so the page sees just these two
                  // words.
                  return answer_with(w.theme(), [](Theme t) { return t == Theme::dark ? "dark" : "light"; });
                }),
      on_window(app, "available_monitors",
                [](Window& w, const Call&) {
                  return answer_with(w.available_monitors(), [](const std::vector<Monitor>& monitors) {
                    // Made an array explicitly, because a default Json is null and an empty
                    // monitor list should reach the page as [].
                    Json all = Json::array();
                    for (const auto& monitor : monitors) all.push_back(monitor_json(monitor));
                    return all;
                  });
                }),
      on_window(app, "current_monitor", current_monitor),
      on_window(app, "primary_monitor", primary_monitor),
      on_window(app, "monitor_from_point", monitor_from_point),
      // A phone's activity and a tablet's scene: a desktop window has neither.
      on_window(app, "activity_name", [](Window&, const Call&) -> Reply { return nullptr; }),
      on_window(app, "scene_identifier", [](Window&, const Call&) -> Reply { return nullptr; }),
      on_window(app, "toggle_maximize", [](Window& w, const Call&) { return toggle_maximize(w); }),
      // The drag regions' double click: only a window that can be resized changes.
      on_window(app, "internal_toggle_maximize",
                [](Window& w, const Call&) -> Reply {
                  // Failing to read the flag is an error, but a window that is not resizable is
                  // answered with null, the same as after a toggle, so the page sees no failure.
                  auto resizable = w.has_flag(WindowFlag::resizable);
                  if (!resizable) return support::error_of(resizable);
                  return *resizable ? toggle_maximize(w) : nullptr;
                }),
      on_window(app, "set_title",
                [](Window& w, const Call& call) -> Reply {
                  // The new title arrives as `value`, next to the optional `label` that picks the
                  // window. If it is missing or not a string, the call fails and the title stays.
                  auto title = call.required<std::string>("value");
                  if (!title) return support::error_of(title);
                  w.set_title(*title);
                  return nullptr;
                }),
  };
  // The commands are moved, so `rest` holds only emptied entries afterwards and must not be read
  // again.
  std::ranges::move(rest, std::back_inserter(commands));
  // The plain actions, one command each.
  const std::pair<const char*, void (Window::*)()> actions[] = {
      {"show", &Window::show},
      {"hide", &Window::hide},
      {"close", &Window::close},
      {"minimize", &Window::minimize},
      {"maximize", &Window::maximize},
      {"set_focus", &Window::set_focus},
      {"start_dragging", &Window::start_dragging},
  };
  // The member pointers take no arguments and return nothing, which is why an action that reads
  // the call, such as set_title, cannot be listed in this table.
  for (const auto& [name, act] : actions) commands.push_back(window_action(app, name, act));
  return commands;
}

// Web views are reached through their windows, each of which reports one web view label. The
// position and size commands and the devtools toggle therefore look for the window whose web view
// matches, and default to the caller's web view.
std::vector<Command> webview_commands(const App& app) {
  return {
      {"get_all_webviews", Runs::on_ui_thread,
       [&app](const Call&) -> Reply {
         // Starts as an array so that no windows gives [] and not null. Each entry pairs both
         // labels, for example {"windowLabel": "main", "label": "main"}, and a window that is no
         // longer found is left out.
         Json all = Json::array();
         for (const auto& label : app.window_labels())
           if (auto window = app.window(label))
             all.push_back({{"windowLabel", label}, {"label", window->webview_label()}});
         return all;
       }},
      on_webview(app, "webview_position",
                 [](const PhysicalRect& bounds) -> Reply { return position_json(bounds.position); }),
      on_webview(app, "webview_size", [](const PhysicalRect& bounds) -> Reply { return size_json(bounds.size); }),
      {"internal_toggle_devtools", Runs::on_ui_thread,
       [&app](const Call& call) -> Reply {
         // `label` names a web view here, not a window. This command needs the window itself to
         // act on, so it does its own lookup instead of going through on_webview, which passes on
         // only bounds.
         auto window = target_webview(app, call);
         if (!window) return support::error_of(window);
         (*window)->toggle_devtools();
         return nullptr;
       }},
  };
}

}  // namespace wick::bridge
