// The built-in command groups the bridge serves: path and resources, and the window,
// webview and menu groups over a fake window boundary, which records what each command asks.
#include "bridge/builtin_commands.h"
#include "fakes/fake_window.h"
#include "fakes/run_command.h"
#include "shell/menu.h"

#include <gtest/gtest.h>

namespace wick::bridge {
namespace {

// Runs the command `name` of a group and returns its answer: {true, value} or {false, message}.
fakes::CommandAnswer run(const std::vector<Command>& commands, std::string_view name, nlohmann::json args,
                         std::shared_ptr<ResourceTable> resources = nullptr, std::string window = "main") {
  // An unknown name comes back as an ordinary failed answer, so a misspelt row shows up as a
  // mismatch instead of a crash. The one label serves as both the window's and the webview's, and
  // the resource table may stay null for groups that do not use it.
  for (const auto& command : commands)
    if (command.name == name)
      return fakes::run_command(command, std::move(args), std::move(resources), {window, window});
  return {false, "no such command"};
}

TEST(PathCommands, Table) {
  const auto commands = path_commands("io.vantle.test");
  // The result is the returned value when ok is true and the error message when it is false.
  struct Case {
    std::string command;
    nlohmann::json args;
    bool ok;
    nlohmann::json result;
  };
  // Normalizing drops empty and "." parts, lets ".." remove the part before it and keeps a slash
  // at the end: "/a//b/./c/../d/" gives "/a/b/d/". A ".." with nothing left to remove stays in a
  // relative path but vanishes at the root. Joining ignores the leading slash of later parts, so
  // "a", "b/", "/c", "", "../d" gives "a/b/d". A name that merely starts with a dot, such as
  // ".bashrc", has no extension.
  const Case cases[] = {
      {"normalize", {{"path", "/a//b/./c/../d/"}}, true, "/a/b/d/"},
      {"normalize", {{"path", "a/../../b"}}, true, "../b"},
      {"normalize", {{"path", "/../a"}}, true, "/a"},
      {"normalize", {{"path", ""}}, true, "."},
      {"join", {{"paths", {"a", "b/", "/c", "", "../d"}}}, true, "a/b/d"},
      {"join", {{"paths", {"/", "x"}}}, true, "/x"},
      {"join", {{"paths", nlohmann::json::array()}}, true, "."},
      {"dirname", {{"path", "/a/b/"}}, true, "/a"},
      {"dirname", {{"path", "/a"}}, true, "/"},
      {"dirname", {{"path", "a"}}, true, ""},
      {"dirname", {{"path", "/"}}, false, "path has no parent directory"},
      {"basename", {{"path", "/a/b.txt"}}, true, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
      {"basename", {{"path", "/a/b/"}}, true, "b"},
      {"basename", {{"path", "/a/.."}}, false, "path has no file name"},
      {"extname", {{"path", "/a/b.tar.gz"}}, true, "gz"},
      {"extname", {{"path", "/a/.bashrc"}}, false, "path has no extension"},
      {"extname", {{"path", "/a/b"}}, false, "path has no extension"},
      {"is_absolute", {{"path", "/a"}}, true, true},
      {"is_absolute", {{"path", "a/b"}}, true, false},
      {"join",
       {{"paths", "a"}},
       false,
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& c : cases) {
    auto [ok, result] = run(commands, c.command, c.args);
    EXPECT_EQ(ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(result, c.result) << c.command << " " << c.args;
  }
}

// Empty on purpose: the lookups depend on the type of a resource, not on its content.
struct PendingThing {};
struct OtherThing {};

TEST(ResourceTable, LooksUpByIdAndKind) {
  ResourceTable table;
  const auto rid = table.add(std::make_shared<PendingThing>());
  EXPECT_TRUE(table.get<PendingThing>(rid));
  // Asking for the wrong type fails with the same message as an unknown id, and leaves the
  // resource in place, as the successful take below shows.
  auto wrong_kind = table.get<OtherThing>(rid);
  ASSERT_FALSE(wrong_kind);
  EXPECT_EQ(wrong_kind.error().message, "The resource id " + std::to_string(rid) + " is invalid.");
  // Taking removes the entry, so the same id finds nothing afterwards.
  EXPECT_TRUE(table.take<PendingThing>(rid));
  EXPECT_FALSE(table.get<PendingThing>(rid));
  EXPECT_NE(table.add(std::make_shared<PendingThing>()), table.add(std::make_shared<PendingThing>()));
}

TEST(ResourcesClose, SearchesWebviewThenWindowThenApplication) {
  auto shared = std::make_shared<SharedResources>();
  const auto commands = resources_commands(shared);
  // This table travels with the call as the caller's own, while the window's and the application's
  // tables are reached through the shared resources given to the command group.
  auto webview = std::make_shared<ResourceTable>();
  const auto in_webview = webview->add(std::make_shared<PendingThing>());
  const auto in_window = shared->window("main")->add(std::make_shared<PendingThing>());
  const auto in_app = shared->app()->add(std::make_shared<OtherThing>());

  // Closing an id twice shows that the first close removed it. This relies on ids being distinct
  // across the three tables: with equal ids, the second close would find the next table's resource
  // and succeed.
  for (const auto rid : {in_webview, in_window, in_app}) {
    EXPECT_EQ(run(commands, "close", {{"rid", rid}}, webview), std::make_pair(true, nlohmann::json(nullptr)));
    EXPECT_EQ(run(commands, "close", {{"rid", rid}}, webview),
              std::make_pair(false, nlohmann::json("The resource id " + std::to_string(rid) + " is invalid.")));
  }
  // Another window's table is not searched.
  const auto elsewhere = shared->window("other")->add(std::make_shared<PendingThing>());
  // The call comes from the "main" window, the default label of run.
  EXPECT_FALSE(run(commands, "close", {{"rid", elsewhere}}, webview).first);
}

using nlohmann::json;

// The expected JSON of a 1080 pixel high monitor whose top 30 pixels are reserved, leaving a work
// area of 1050. An unnamed monitor, held as an empty string by the window, is reported with a null
// name.
json monitor(int x, int width, bool named) {
  return {{"name", named ? json("HDMI-1") : json(nullptr)},
          {"size", {{"width", width}, {"height", 1080}}},
          {"position", {{"x", x}, {"y", 0}}},
          {"workArea", {{"position", {{"x", x}, {"y", 30}}}, {"size", {{"width", width}, {"height", 1050}}}}},
          {"scaleFactor", 2.0}};
}

// Gives each test an app with one fake window, shared between the two so that a test can set its
// state and read what was asked of it. The constructor's body runs after both members are
// initialised, so the window exists when it is added.
class WindowBoundaryCommands : public ::testing::Test {
 protected:
  WindowBoundaryCommands() { app.add_window(window); }

  // What the window was asked since the last look.
  std::vector<std::string> new_calls() {
    // The fake's list only grows, so the calls past the remembered count are the new ones. Each
    // look moves the mark: after rows asking 1 and 3 things the count is 4, and the next row
    // starts there.
    auto calls = window->calls();
    std::vector<std::string> fresh(calls.begin() + static_cast<std::ptrdiff_t>(seen_), calls.end());
    seen_ = calls.size();
    return fresh;
  }

  App app{context::GeneratedContext{}, {}};
  std::shared_ptr<fakes::FakeWindow> window = std::make_shared<fakes::FakeWindow>();

 private:
  std::size_t seen_ = 0;
};

TEST_F(WindowBoundaryCommands, WindowAndWebviewGroupsAnswerFromTheWindow) {
  window->window_title = "Vantle";
  window->scale = 2;
  // The maximizable flag is left out so that is_maximizable has a false case beside the true ones.
  window->flags = {WindowFlag::resizable, WindowFlag::closable, WindowFlag::focused};
  window->window_theme = Theme::dark;
  window->cursor = {7, 9};
  window->webview = {{0, 48}, {800, 552}};
  // The second monitor is the primary one and has no name, which keeps primary_monitor apart from
  // simply taking the first entry.
  window->monitors = {{{0, 0}, {1920, 1080}, 2, "HDMI-1", {{0, 30}, {1920, 1050}}, false},
                      {{1920, 0}, {1280, 1080}, 2, "", {{1920, 30}, {1280, 1050}}, true}};
  // With an outer width of 800 the window spans x from 1900 to 2700: 20 pixels lie on the first
  // monitor and 780 on the second, so the current monitor is the second, although the two touch.
  window->position = {1900, 100};  // mostly on the second monitor
  // Braces follow nlohmann's rules: a list of key and value pairs is an object, {"main"} is an
  // array of one, and empty braces are null.
  struct Case {
    std::string group, command;
    json args;
    fakes::CommandAnswer expected;
    std::vector<std::string> calls;  // what the window was asked, in order
  };
  // The rows act on one window in turn, so order counts: toggle_maximize leaves it maximized,
  // which is why the following internal_toggle_maximize unmaximizes. Rows refused for a wrong
  // label or a missing argument expect no calls, so the check has to come before the window is
  // touched.
  const Case cases[] = {
      {"window", "get_all_windows", {}, {true, {"main"}}, {}},
      {"window", "title", {}, {true, "Vantle"}, {"title"}},
      {"window", "scale_factor", {}, {true, 2.0}, {"scale_factor"}},
      {"window", "inner_position", {}, {true, {{"x", 10}, {"y", 40}}}, {"inner_position"}},
      {"window", "outer_position", {}, {true, {{"x", 1900}, {"y", 100}}}, {"outer_position"}},
      {"window", "inner_size", {}, {true, {{"width", 800}, {"height", 600}}}, {"inner_size"}},
      {"window", "outer_size", {}, {true, {{"width", 800}, {"height", 630}}}, {"outer_size"}},
      {"window", "cursor_position", {}, {true, {{"x", 7}, {"y", 9}}}, {"cursor_position"}},
      {"window", "theme", {}, {true, "dark"}, {"theme"}},
      {"window", "is_maximized", {}, {true, false}, {"is_maximized"}},
      {"window", "is_decorated", {}, {true, true}, {"is_decorated"}},
      {"window", "is_focused", {}, {true, true}, {"has_flag"}},
      {"window", "is_maximizable", {}, {true, false}, {"has_flag"}},
      {"window", "is_closable", {}, {true, true}, {"has_flag"}},
      {"window",
       "available_monitors",
       {},
       {true, {monitor(0, 1920, true), monitor(1920, 1280, false)}},
       {"available_monitors"}},
      {"window",
       "current_monitor",
       {},
       {true, monitor(1920, 1280, false)},
       {"available_monitors", "outer_position", "outer_size"}},
      {"window", "primary_monitor", {}, {true, monitor(1920, 1280, false)}, {"available_monitors"}},
      {"window", "monitor_from_point", {{"x", 100}, {"y", 5}}, {true, monitor(0, 1920, true)}, {"available_monitors"}},
      {"window", "monitor_from_point", {{"x", -1}, {"y", 5}}, {true, nullptr}, {"available_monitors"}},
      {"window", "activity_name", {}, {true, nullptr}, {}},
      {"window", "scene_identifier", {}, {true, nullptr}, {}},
      {"window", "hide", {}, {true, nullptr}, {"hide"}},
      {"window", "show", {}, {true, nullptr}, {"show"}},
      {"window", "minimize", {}, {true, nullptr}, {"minimize"}},
      {"window", "set_focus", {}, {true, nullptr}, {"focus"}},
      {"window", "close", {}, {true, nullptr}, {"close"}},
      {"window", "start_dragging", {}, {true, nullptr}, {"start_dragging"}},
      {"window", "set_title", {{"value", "Renamed"}}, {true, nullptr}, {"set_title Renamed"}},
      {"window", "toggle_maximize", {}, {true, nullptr}, {"is_maximized", "maximize"}},
      {"window", "internal_toggle_maximize", {}, {true, nullptr}, {"has_flag", "is_maximized", "unmaximize"}},
      {"window", "maximize", {{"label", "main"}}, {true, nullptr}, {"maximize"}},
      {"window", "maximize", {{"label", "other"}}, {false, "window not found"}, {}},
      {"window",
       "set_title",
       {},
       {false, "invalid args `value` for command `set_title`: command set_title missing required key value"},
       {}},
      {"webview", "get_all_webviews", {}, {true, {{{"windowLabel", "main"}, {"label", "main"}}}}, {}},
      {"webview", "webview_position", {}, {true, {{"x", 0}, {"y", 48}}}, {"webview_bounds"}},
      {"webview", "webview_size", {{"label", "main"}}, {true, {{"width", 800}, {"height", 552}}}, {"webview_bounds"}},
      {"webview", "webview_size", {{"label", "other"}}, {false, "webview not found"}, {}},
      {"webview", "internal_toggle_devtools", {}, {true, nullptr}, {"toggle_devtools"}},
  };
  const auto window_group = window_commands(app), webview_group = webview_commands(app);
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.group == "window" ? window_group : webview_group, c.command, c.args), c.expected)
        << c.command << " " << c.args;
    // Read after each row, failed ones included, or the calls of one row would be counted for the
    // next.
    EXPECT_EQ(new_calls(), c.calls) << c.command << " " << c.args;
  }
  // A window that cannot be resized keeps its size on a drag region's double click.
  window->flags.clear();
  // Only the flag is asked for: the command stops before reading the maximized state, and still
  // answers with success.
  EXPECT_EQ(run(window_group, "internal_toggle_maximize", {}), fakes::CommandAnswer(true, nullptr));
  EXPECT_EQ(new_calls(), std::vector<std::string>{"has_flag"});
}

TEST_F(WindowBoundaryCommands, MenusPopUpAndBecomeMenuBarsThroughTheWindow) {
  window->scale = 2;
  const auto menus = menu_commands(app);
  // The menu lives in this table, so the same one must go with each later call for its id to be
  // found.
  auto resources = std::make_shared<ResourceTable>();
  auto made = run(menus, "new", {{"kind", "Menu"}, {"options", {{"id", "root"}}}}, resources);
  ASSERT_TRUE(made.first) << made.second;
  // A new menu is answered as an array with the resource id first; the menu's own id, "root",
  // follows it.
  const auto rid = made.second[0];
  struct Case {
    std::string command;
    json args;
    fakes::CommandAnswer expected;
    std::vector<std::string> calls;
  };
  // The menu set by one row is what the next one replaces, so the rows must keep their order. At a
  // scale of 2 the logical point 10,5 pops up at 20,10, while a physical point does not even ask
  // for the scale. A position lacking y is refused before any call.
  const Case cases[] = {
      // A logical position is scaled by the window's factor; a physical one is taken as it is.
      {"popup",
       {{"rid", rid}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 10}, {"y", 5}}}}}},
       {true, nullptr},
       {"scale_factor", "popup_menu 20,10"}},
      {"popup",
       {{"rid", rid}, {"kind", "Menu"}, {"at", {{"Physical", {{"x", 3}, {"y", 4}}}}}},
       {true, nullptr},
       {"popup_menu 3,4"}},
      {"popup", {{"rid", rid}, {"kind", "Menu"}}, {true, nullptr}, {"popup_menu"}},
      {"popup",
       {{"rid", rid}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 1}}}}}},
       {false, "invalid args `at` for command `popup`: a position is {Physical: {x, y}} or {Logical: {x, y}}"},
       {}},
      // The first window menu replaces none; the second answers the first.
      {"set_as_window_menu", {{"rid", rid}}, {true, nullptr}, {"set_menu"}},
      {"set_as_window_menu", {{"rid", rid}, {"window", "main"}}, {true, {"rid", "root"}}, {"set_menu"}},
      // The application's menu reaches every window; here the window's own stays.
      {"set_as_app_menu", {{"rid", rid}}, {true, nullptr}, {"set_menu"}},
      {"set_as_window_menu", {{"rid", rid}, {"window", "other"}}, {false, "window not found"}, {}},
  };
  for (const auto& c : cases) {
    auto answer = run(menus, c.command, c.args, resources);
    // The replaced menu is returned under an id not known beforehand, so that slot is overwritten
    // with a fixed word and only the menu's own id is compared.
    if (answer.second.is_array()) answer.second[0] = "rid";  // a fresh resource id
    EXPECT_EQ(answer, c.expected) << c.command << " " << c.args;
    EXPECT_EQ(new_calls(), c.calls) << c.command << " " << c.args;
  }
}

}  // namespace
}  // namespace wick::bridge
