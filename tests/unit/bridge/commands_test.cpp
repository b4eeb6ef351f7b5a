// The built-in command groups as pages call them from a real web view in the shell's own
// window: answer shapes, and what the window manager shows (a drag, a maximize, a menu the
// user clicks). What the window and menu groups ask of the window boundary is tested behind
// the fake window in builtin_commands_test.cpp.
#include "context/capabilities/capabilities.h"
#include "shell/image.h"
#include "support/xdg.h"
#include "webview_harness.h"

#include <gdk/gdkx.h>

#include <filesystem>
#include <fstream>

namespace wick::bridge::harness {
namespace {

using nlohmann::json;

// One call of a table: `args` may name resource ids saved by earlier steps as "@name"; an
// answer's resource id is saved under `save` and shows as "@save", other ids as "rid".
struct Step {
  std::string command;
  json args;
  json expected;  // {"ok": value} or {"error": text}
  // Left empty, the answer's id is not kept, so a table row may simply drop its fourth value.
  std::string save = "";
};

// Resource ids are known only once a command has answered, so the tables use names and this class
// swaps in the real ids. The names last as long as the object, which lets a later run() use ids
// saved by an earlier one. It holds the web view by reference, so the view must outlive it.
class Steps {
 public:
  explicit Steps(BridgeWebview& web) : web_(web) {}

  // Steps run in order against the same page, and later rows rely on what earlier ones changed. A
  // mismatch is reported without stopping the table, so one wrong row can make rows after it fail
  // too.
  void run(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
      auto answer = web_.invoke(step.command, substituted(step.args));
      if (!step.save.empty() && answer.contains("ok")) {
        // An answer is either a bare id or an array that starts with one. With `save` set to
        // "menu", {"ok": [7, "root"]} stores 7 and becomes {"ok": ["@menu", "root"]}. This has to
        // come before anonymous(), which would overwrite the number with "rid".
        auto& value = answer["ok"].is_array() ? answer["ok"][0] : answer["ok"];
        saved_[step.save] = value;
        value = "@" + step.save;
      }
      EXPECT_EQ(anonymous(answer), step.expected) << step.command << " " << step.args;
    }
  }
  // An unknown name gives null and adds an entry, unlike the lookup in substituted(), which
  // throws. A caller that then asks for a number gets an exception from the JSON library.
  const json& saved(const std::string& name) { return saved_[name]; }

 private:
  // Walks the arguments to any depth, so {"item": ["@b", "MenuItem"]} becomes {"item": [9,
  // "MenuItem"]} when b was saved as 9. A string that starts with "@" is taken as a reference, so
  // no literal argument may start that way, and a name that was not saved throws.
  json substituted(const json& value) {
    if (value.is_string() && value.get<std::string>().starts_with("@"))
      return saved_.at(value.get<std::string>().substr(1));
    if (!value.is_structured()) return value;
    json out = value;
    // Iterating a JSON object visits its values, so keys stay as written.
    for (auto& item : out) item = substituted(item);
    return out;
  }
  // [rid, id] and [rid, id, kind] answers with a fresh rid.
  static json anonymous(json value) {
    // The shape decides what counts as an id: [12, "a", "MenuItem"] becomes ["rid", "a",
    // "MenuItem"]. An array already marked "@name" no longer starts with a number and is left
    // alone. A bare number is not masked either, so a step that answers one needs `save`.
    if (value.is_array() && (value.size() == 2 || value.size() == 3) && value[0].is_number_unsigned() &&
        value[1].is_string())
      value[0] = "rid";
    // The recursion reaches answers inside {"ok": ...} and lists of items, where each entry
    // carries its own id.
    if (value.is_structured())
      for (auto& item : value) item = anonymous(item);
    return value;
  }

  BridgeWebview& web_;
  std::map<std::string, json> saved_;
};

// The inner braces make a key and value pair, so the result is an object. ok(nullptr) is {"ok":
// null}, the answer of commands that return nothing and of lookups that find nothing.
json ok(json value) { return {{"ok", std::move(value)}}; }
json error(std::string text) { return {{"error", std::move(text)}}; }

// `web` is declared before `steps` because `steps` is built with a reference to it.
class CommandGroupsTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object exists, so GTK is ready when the `web` member is
  // constructed. The check variant returns false without a display, where gtk_init would end the
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override { web.load(web.local_url()); }
  BridgeWebview web;
  Steps steps{web};
};

// A 2x1 image and the same as a PNG file's bytes.
const Bytes kPixels{255, 0, 0, 255, 0, 0, 255, 128};

// Encodes the two pixels at run time, so the expected bytes do not depend on a stored file.
json png_bytes() {
  auto pixbuf = pixbuf_of({kPixels, 2, 1});
  gchar* buffer = nullptr;
  gsize size = 0;
  // The first null is the error slot, the second ends the variable list of save options. The
  // buffer is allocated by GLib and handed to `owned`, which outlives the copy made in the return
  // statement.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
  const support::GChars owned(buffer);
  return Bytes(buffer, buffer + size);
}

TEST_F(CommandGroupsTest, ImagesRoundTripThroughTheResourceTable) {
  const auto png = png_bytes();
  const auto file = std::filesystem::path(testing::TempDir()) / "wick-image-test.png";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before from_path reads it. The byte vector whose data() is used lives equally long.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.get<Bytes>().data()), static_cast<std::streamsize>(png.size()));
  const json size{{"width", 2}, {"height", 1}};
  // A 2x1 image needs 2 * 1 * 4 = 8 bytes, so three are refused. The 300 fails earlier, while the
  // arguments are read, since it does not fit in a byte. Closing @raw comes last because the size
  // step still needs it; its dead id is used again below.
  steps.run({
      {"plugin:image|new", {{"rgba", kPixels}, {"width", 2}, {"height", 1}}, ok("@raw"), "raw"},
      {"plugin:image|from_bytes", {{"bytes", png}}, ok("@decoded"), "decoded"},
      {"plugin:image|from_path", {{"path", file.string()}}, ok("@read"), "read"},
      {"plugin:image|size", {{"rid", "@raw"}}, ok(size)},
      {"plugin:image|size", {{"rid", "@decoded"}}, ok(size)},
      {"plugin:image|size", {{"rid", "@read"}}, ok(size)},
      {"plugin:image|new",
       {{"rgba", {1, 2, 3}}, {"width", 2}, {"height", 1}},
       error("3 bytes of RGBA are not a 2x1 image")},
      {"plugin:image|new",
       {{"rgba", {300}}, {"width", 1}, {"height", 1}},
       error("invalid args `rgba` for command `new`: invalid value: integer `300`, expected u8")},
      {"plugin:resources|close", {{"rid", "@raw"}}, ok(nullptr)},
  });
  // Pixels come back as raw bytes, the same for every road in.
  for (const auto* name : {"decoded", "read"}) {
    // The answer is binary, which JSON cannot carry, so the script turns it into an array of
    // numbers first. The second pixel has alpha 128, so a loss of transparency on the way would
    // show.
    auto pixels = web.run(
        "return JSON.stringify(Array.from(new Uint8Array(await window.__WICK_INTERNALS__.invoke("
        "'plugin:image|rgba', {rid: " +
        steps.saved(name).dump() + "}))))");
    EXPECT_EQ(pixels, json(kPixels)) << name;
  }
  // The table closed this id, so using it again must give the same error as an id that never
  // existed.
  const auto raw = steps.saved("raw").get<std::uint32_t>();
  EXPECT_EQ(web.invoke("plugin:image|size", {{"rid", raw}}),
            error("The resource id " + std::to_string(raw) + " is invalid."));
  // Garbage must be refused, but the wording of the refusal is not compared.
  auto garbage = web.invoke("plugin:image|from_bytes", {{"bytes", {1, 2, 3}}});
  EXPECT_TRUE(garbage.contains("error")) << garbage;
}

TEST_F(CommandGroupsTest, AppAndPathGroupsAnswerTheRest) {
  const auto app_config = support::xdg::config_home()->string() + "/io.vantle.test";
  // A listener's handler must carry the channel prefix, while removal takes the bare number. In
  // resolve, "/a/b" and "../c" give "/a/c", the empty part adds nothing, and "d/" loses its
  // trailing slash: "/a/c/d". A relative result is placed under the current directory.
  // resolve_directory normalizes too, so "a/../b.json" ends as "b.json".
  steps.run({
      {"plugin:app|register_listener", {{"event", "back-button"}, {"handler", "__CHANNEL__:7"}}, ok(nullptr)},
      {"plugin:app|register_listener",
       {{"event", "back-button"}, {"handler", "7"}},
       error("invalid args `handler` for command `register_listener`: invalid channel string")},
      {"plugin:app|remove_listener", {{"event", "back-button"}, {"channelId", 7}}, ok(nullptr)},
      {"plugin:path|resolve", {{"paths", {"/a/b", "../c", "", "d/"}}}, ok("/a/c/d")},
      {"plugin:path|resolve", {{"paths", {"x"}}}, ok(std::filesystem::current_path().string() + "/x")},
      {"plugin:path|resolve_directory", {{"directory", 13}}, ok(app_config)},
      {"plugin:path|resolve_directory", {{"directory", 13}, {"path", "a/../b.json"}}, ok(app_config + "/b.json")},
      {"plugin:path|resolve_directory", {{"directory", 12}, {"path", "x"}}, ok(std::string(g_get_tmp_dir()) + "/x")},
      {"plugin:path|resolve_directory", {{"directory", 0}}, error("unknown path")},
  });
}

TEST_F(CommandGroupsTest, MenusAndTraysAreResourcesOfThePage) {
  // Rows of three stay arrays. Rows of two that start with a string would be read by the JSON
  // library as the keys and values of an object.
  const json menu_items = {{"rid", "a", "MenuItem"}, {"rid", "sep", "Predefined"}, {"rid", "c", "Check"}};
  // Wraps one item explicitly, because nested braces around a pair such as {"@b", "MenuItem"}
  // would turn into an object instead of a list holding one pair.
  auto list = [](json item) { return json::array({std::move(item)}); };
  // The order of rows matters. The menu starts as a, sep, c; b is appended and removed again, then
  // remove_at 0 takes a, leaving sep, c. Position 5 is past the end and answers null. Prepending b
  // and inserting s at 1 gives b, s, sep, c, as the last row expects. Removing b from the menu
  // does not close its resource, so it can be put back.
  steps.run({
      {"plugin:menu|new",
       {{"kind", "Menu"},
        {"options",
         {{"id", "root"},
          {"items",
           {{{"id", "a"}, {"text", "&Alpha"}, {"accelerator", "CmdOrCtrl+Shift+A"}},
            {{"id", "sep"}, {"item", "Separator"}},
            {{"id", "c"}, {"text", "Check"}, {"checked", true}}}}}}},
       ok({"@menu", "root"}),
       "menu"},
      {"plugin:menu|new", {{"kind", "MenuItem"}, {"options", {{"id", "b"}, {"text", "Beta"}}}}, ok({"@b", "b"}), "b"},
      {"plugin:menu|items", {{"rid", "@menu"}, {"kind", "Menu"}}, ok(menu_items)},
      {"plugin:menu|append", {{"rid", "@menu"}, {"kind", "Menu"}, {"items", list({"@b", "MenuItem"})}}, ok(nullptr)},
      {"plugin:menu|get", {{"rid", "@menu"}, {"kind", "Menu"}, {"id", "b"}}, ok({"rid", "b", "MenuItem"})},
      {"plugin:menu|get", {{"rid", "@menu"}, {"kind", "Menu"}, {"id", "nothing"}}, ok(nullptr)},
      {"plugin:menu|set_text", {{"rid", "@b"}, {"kind", "MenuItem"}, {"text", "Bravo"}}, ok(nullptr)},
      {"plugin:menu|text", {{"rid", "@b"}, {"kind", "MenuItem"}}, ok("Bravo")},
      {"plugin:menu|set_enabled", {{"rid", "@b"}, {"kind", "MenuItem"}, {"enabled", false}}, ok(nullptr)},
      {"plugin:menu|is_enabled", {{"rid", "@b"}, {"kind", "MenuItem"}}, ok(false)},
      {"plugin:menu|is_checked", {{"rid", "@b"}, {"kind", "MenuItem"}}, error("a MenuItem is never checked")},
      {"plugin:menu|set_accelerator",
       {{"rid", "@b"}, {"kind", "MenuItem"}, {"accelerator", "Hyper+B"}},
       error("invalid args `accelerator` for command `set_accelerator`: invalid accelerator `Hyper+B`")},
      {"plugin:menu|text",
       {{"rid", "@b"}, {"kind", "Item"}},
       error("invalid args `kind` for command `text`: unknown variant `Item`, expected one of `Menu`, `MenuItem`, "
             "`Predefined`, `Submenu`, `Check`, `Icon`")},
      {"plugin:menu|append",
       {{"rid", "@b"}, {"kind", "MenuItem"}, {"items", json::array()}},
       error("a MenuItem holds no items")},
      {"plugin:menu|insert",
       {{"rid", "@menu"}, {"kind", "Menu"}, {"items", list({"@menu", "Menu"})}, {"position", 0}},
       error("a menu cannot hold itself")},
      {"plugin:menu|remove", {{"rid", "@menu"}, {"kind", "Menu"}, {"item", {"@b", "MenuItem"}}}, ok(nullptr)},
      {"plugin:menu|remove",
       {{"rid", "@menu"}, {"kind", "Menu"}, {"item", {"@b", "MenuItem"}}},
       error("the item is not in this menu")},
      {"plugin:menu|remove_at", {{"rid", "@menu"}, {"kind", "Menu"}, {"position", 0}}, ok({"rid", "a", "MenuItem"})},
      {"plugin:menu|remove_at", {{"rid", "@menu"}, {"kind", "Menu"}, {"position", 5}}, ok(nullptr)},
      {"plugin:menu|prepend", {{"rid", "@menu"}, {"kind", "Menu"}, {"items", list({"@b", "MenuItem"})}}, ok(nullptr)},
      {"plugin:menu|insert",
       {{"rid", "@menu"},
        {"kind", "Menu"},
        {"items", list({{"id", "s"}, {"text", "Sub"}, {"items", json::array()}})},
        {"position", 1}},
       ok(nullptr)},
      {"plugin:menu|items",
       {{"rid", "@menu"}, {"kind", "Menu"}},
       ok({{"rid", "b", "MenuItem"}, {"rid", "s", "Submenu"}, {"rid", "sep", "Predefined"}, {"rid", "c", "Check"}})},
  });
  // A live id asked for under the wrong kind gets the same answer as an id that does not exist.
  const auto b = steps.saved("b").get<std::uint32_t>();
  EXPECT_EQ(web.invoke("plugin:menu|text", {{"rid", b}, {"kind", "Check"}}),
            error("The resource id " + std::to_string(b) + " is invalid."));
  // The default menu: File, Edit, Window and Help.
  auto made = web.invoke("plugin:menu|create_default");
  // The lines below index into the answer, so the test stops here if it is not an array.
  ASSERT_TRUE(made["ok"].is_array()) << made;
  auto top = web.invoke("plugin:menu|items", {{"rid", made["ok"][0]}, {"kind", "Menu"}});
  ASSERT_EQ(top["ok"].size(), 4u) << top;
  for (const auto& submenu : top["ok"]) EXPECT_EQ(submenu[2], "Submenu") << top;

  // The same `steps` object still knows @menu and @b from the first table. get_by_id gives an id
  // for the existing tray that works like the one from `new`. An icon may be an image id or PNG
  // bytes, and null clears it; null clears the menu too. After remove_by_id the lookup answers
  // null.
  steps.run({
      {"plugin:image|new", {{"rgba", kPixels}, {"width", 2}, {"height", 1}}, ok("@image"), "image"},
      {"plugin:tray|new",
       {{"options",
         {{"id", "t"}, {"title", "T"}, {"tooltip", "tip"}, {"icon", "@image"}, {"menu", {"@menu", "Menu"}}}}},
       ok({"@tray", "t"}),
       "tray"},
      {"plugin:tray|get_by_id", {{"id", "t"}}, ok("@again"), "again"},
      {"plugin:tray|get_by_id", {{"id", "none"}}, ok(nullptr)},
      {"plugin:tray|set_icon", {{"rid", "@again"}, {"icon", png_bytes()}}, ok(nullptr)},
      {"plugin:tray|set_icon", {{"rid", "@again"}, {"icon", nullptr}}, ok(nullptr)},
      {"plugin:tray|set_icon_with_as_template",
       {{"rid", "@tray"}, {"icon", "@image"}, {"asTemplate", true}},
       ok(nullptr)},
      {"plugin:tray|set_menu", {{"rid", "@tray"}, {"menu", nullptr}}, ok(nullptr)},
      {"plugin:tray|set_menu", {{"rid", "@tray"}, {"menu", {"@b", "MenuItem"}}}, error("a MenuItem holds no items")},
      {"plugin:tray|set_title", {{"rid", "@tray"}, {"title", "Title"}}, ok(nullptr)},
      {"plugin:tray|set_tooltip", {{"rid", "@tray"}, {"tooltip", "Tip"}}, ok(nullptr)},
      {"plugin:tray|set_visible", {{"rid", "@tray"}, {"visible", false}}, ok(nullptr)},
      {"plugin:tray|set_visible",
       {{"rid", "@tray"}, {"visible", "no"}},
       error("invalid args `visible` for command `set_visible`: invalid type: string \"no\", expected a boolean")},
      {"plugin:tray|set_temp_dir_path", {{"rid", "@tray"}, {"path", testing::TempDir()}}, ok(nullptr)},
      {"plugin:tray|set_icon_as_template", {{"rid", "@tray"}, {"asTemplate", true}}, ok(nullptr)},
      {"plugin:tray|set_show_menu_on_left_click", {{"rid", "@tray"}, {"onLeft", false}}, ok(nullptr)},
      {"plugin:tray|remove_by_id", {{"id", "t"}}, ok(nullptr)},
      {"plugin:tray|get_by_id", {{"id", "t"}}, ok(nullptr)},
  });
}

// The hosted page is remote content: every granted command, built-in or a plugin's, is
// refused before it runs.
TEST_F(CommandGroupsTest, RemotePageIsRefusedEveryGrantedCommand) {
  // Replaces the local page that SetUp loaded.
  web.load(web.remote_url());
  json commands = json::array();
  for (const auto& entry : context::capabilities::grant_table()) commands.push_back(entry.command);
  // Pins the size of the grant table, so a command added or removed there needs this number
  // changed as well.
  ASSERT_EQ(commands.size(), 107u);
  // The calls pass no arguments, yet the refusal must be the access error and not one about
  // missing arguments. A command that did succeed would leave an object with its name and value,
  // which cannot equal the expected text and shows which one got through.
  auto answers = web.run("const answers = []; for (const command of " + commands.dump() +
                         ") answers.push(await window.__WICK_INTERNALS__.invoke(command, {}).then("
                         "(value) => ({command, value}), (error) => error)); return JSON.stringify(answers)");
  json refusals = json::array();
  for (const auto& command : commands)
    refusals.push_back("Command " + command.get<std::string>() + " not allowed by ACL");
  EXPECT_EQ(answers, refusals);
}

// Runs a program to its end (xdotool, xprop) and gives its standard output.
std::string run_program(const std::vector<std::string>& argv) {
  // GLib takes a null-terminated array of pointers. They point into the strings of `argv`, which
  // stays alive for the whole call.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  // Blocks until the program exits and does not run the GTK main loop meanwhile. Effects on the
  // window are therefore seen only after the caller spins the loop. The program is looked up in
  // PATH.
  EXPECT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                           nullptr))
      << argv.front();
  const support::GChars owned(out);
  return owned ? owned.get() : "";
}

// There is no SetUp here: a test loads its page itself, since one of them has to register its own
// HTML first.
class RealWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  GtkWidget* toplevel() { return GTK_WIDGET(web.window().gtk_window()); }

  // Where a point of the page is on the screen.
  std::pair<int, int> on_screen(int x, int y) {
    // Adds three offsets: the window's origin on the screen, the view's place in the window, and
    // the point in the page. With the window at (100, 80) and the view 25 below its top, (50, 50)
    // lands on (150, 155). The window must be realized. The result suits xdotool as long as the
    // scale factor is 1.
    int origin_x = 0, origin_y = 0, in_x = 0, in_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel()), &origin_x, &origin_y);
    gtk_widget_translate_coordinates(GTK_WIDGET(web.view), toplevel(), 0, 0, &in_x, &in_y);
    return {origin_x + in_x + x, origin_y + in_y + y};
  }
  // The states the window manager gives the window, as it writes them on the window (GTK
  // does not report all of them).
  std::string wm_state() {
    // Needs an X11 display, since the window is named by its X id.
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(toplevel()));
    return run_program({"xprop", "-id", std::to_string(xid), "_NET_WM_STATE"});
  }
  // Given in screen coordinates, so it can be compared directly with on_screen().
  std::pair<int, int> pointer() {
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())), nullptr, &x,
                            &y);
    return {x, y};
  }

  BridgeWebview web;
};

TEST_F(RealWindowTest, DragRegionsMoveTheWindowAndADoubleClickMaximizesIt) {
  // The page must be registered before load(). Its listener is set while the page loads, so the
  // press cannot be missed, and the capture phase lets it see the press before handlers on the
  // region itself.
  web.pages["/"] = R"(<!doctype html><body style="margin:0">
    <div data-wick-drag-region style="position:fixed;left:0;top:0;width:300px;height:100px"></div>
    <script>
      window.pressed = new Promise((resolve) => addEventListener('mousedown', resolve, {once: true, capture: true}))
    </script>)";
  web.load(web.local_url());
  // Other tests' windows open on the same display while this one runs: above them, the press
  // cannot land on one of theirs.
  gtk_window_set_keep_above(web.window().gtk_window(), TRUE);
  // Keeping above is a request to the window manager. Waiting for the state to appear on the
  // window makes sure it has been carried out before the press.
  ASSERT_TRUE(spin_until([&] { return wm_state().find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
  const auto [x, y] = on_screen(50, 50);
  // The button stays down until the mouseup below, as a drag needs.
  run_program({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  // Moving starts only after the page has received the press.
  ASSERT_EQ(web.run("await window.pressed; return true"), true);
  // The window manager moves the window with the pointer once the drag has started: until
  // the pressed point is under the pointer again after it moved, keep moving it.
  int turns = 0;
  // The point is under the pointer from the start, so the first condition demands that the pointer
  // has moved. After a nudge from (150, 155) to (153, 157) the page point must reach (153, 157) as
  // well. A nudge comes once in 100 turns, which leaves the window manager time to follow.
  EXPECT_TRUE(spin_until([&] {
    if (pointer() != std::pair{x, y} && on_screen(50, 50) == pointer()) return true;
    if (++turns % 100 == 0) run_program({"xdotool", "mousemove_relative", "--", "3", "2"});
    return false;
  }));
  // Ends the drag before the double click, and the check after it shows that a single press does
  // not maximize.
  run_program({"xdotool", "mouseup", "1"});
  EXPECT_FALSE(gtk_window_is_maximized(web.window().gtk_window()));

  // The drag moved the window, so the old screen position no longer holds.
  const auto [x2, y2] = on_screen(50, 50);
  run_program({"xdotool", "mousemove", std::to_string(x2), std::to_string(y2), "click", "--repeat", "2", "1"});
  EXPECT_TRUE(spin_until([&] { return gtk_window_is_maximized(web.window().gtk_window()) != FALSE; }));
  // GTK's own flag is checked above; this reads what the window manager wrote on the window.
  const auto state = wm_state();
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
}

// The shell's window answers the window group for real.
TEST_F(RealWindowTest, WindowQueriesAndMenusAgainstTheRealWindow) {
  web.load(web.local_url());
  // The position is read before the menu bar exists, then once per frame until y is no longer 0,
  // because the new layout is not ready when set_as_window_menu answers. The title is set through
  // one command and read back through another.
  auto answers = web.run(R"(
    const invoke = window.__WICK_INTERNALS__.invoke
    const [rid] = await invoke('plugin:menu|new', {kind: 'Menu', options: {items: [{text: 'File', items: []}]}})
    const before = await invoke('plugin:webview|webview_position')
    await invoke('plugin:menu|set_as_window_menu', {rid})
    // The page moves down once GTK has laid the window out again.
    let after = before
    while (after.y === 0) {
      await new Promise((resolve) => requestAnimationFrame(resolve))
      after = await invoke('plugin:webview|webview_position')
    }
    await invoke('plugin:window|set_title', {value: 'Renamed'})
    return JSON.stringify({
      title: await invoke('plugin:window|title'),
      visible: await invoke('plugin:window|is_visible'),
      resizable: await invoke('plugin:window|is_resizable'),
      scale: await invoke('plugin:window|scale_factor'),
      theme: await invoke('plugin:window|theme'),
      primary: await invoke('plugin:window|primary_monitor'),
      current: await invoke('plugin:window|current_monitor'),
      before,
      after,
    }))");
  EXPECT_EQ(answers["title"], "Renamed");
  EXPECT_EQ(answers["visible"], true);
  EXPECT_EQ(answers["resizable"], true);
  // These values depend on the display the tests run on: scale 1, a light theme and a 1920x1080
  // primary monitor that also holds the window.
  EXPECT_EQ(answers["scale"], 1.0);
  EXPECT_EQ(answers["theme"], "light");
  EXPECT_EQ(answers["primary"]["size"], (json{{"width", 1920}, {"height", 1080}})) << answers;
  EXPECT_EQ(answers["current"], answers["primary"]);
  // The menu bar sits above the page.
  EXPECT_EQ(answers["before"], (json{{"x", 0}, {"y", 0}}));
  // The height of the menu bar depends on the theme and font, so any positive offset will do.
  EXPECT_GT(answers["after"]["y"].get<int>(), 0) << answers;
}

// Finds an item of an open popup by its label, or gives null if none is shown yet, so callers can
// poll it. The widget stays owned by its menu.
GtkWidget* shown_menu_item(const char* label) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = toplevels; it != nullptr && found == nullptr; it = it->next) {
    // GTK puts a popup menu in a toplevel window of its own, as that window's child. A menu that
    // is not on screen can have such a window too, hence the mapped check.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
    if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* item = items; item != nullptr && found == nullptr; item = item->next)
      if (g_strcmp0(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)), label) == 0) found = GTK_WIDGET(item->data);
    // Frees the list but not the widgets in it, so `found` stays valid.
    g_list_free(items);
  }
  g_list_free(toplevels);
  return found;
}

TEST_F(RealWindowTest, PoppedUpMenuItemsReportTheirClicks) {
  web.load(web.local_url());
  // The promise and the callback id are kept on `window` because a later script waits for the
  // click. The item's handler is the channel prefix followed by that id.
  auto popped = web.run(R"(
    const internals = window.__WICK_INTERNALS__
    window.clicked = new Promise((resolve) => { window.handler = internals.transformCallback(resolve) })
    const [rid] = await internals.invoke('plugin:menu|new', {kind: 'Menu', options: {items: [
      {id: 'hello', text: 'Hello', handler: '__CHANNEL__:' + window.handler}]}})
    return JSON.stringify(await internals.invoke('plugin:menu|popup', {rid, kind: 'Menu', at: {Logical: {x: 20, y: 20}}})))");
  // popup answers without waiting for a choice; otherwise this script could not finish before the
  // click below.
  EXPECT_EQ(popped, nullptr);
  GtkWidget* item = nullptr;
  // The menu is mapped by the main loop some time after the answer, so the item is polled for.
  ASSERT_TRUE(spin_until([&] { return (item = shown_menu_item("Hello")) != nullptr; }));
  int x = 0, y = 0;
  // A menu item draws in its parent's window, so the origin is that of the menu's window and the
  // item's allocation has to be added. With origin (100, 100) and a box at (0, 4) of 80x24, the
  // click goes to the centre, (140, 116).
  gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
  GtkAllocation box;
  gtk_widget_get_allocation(item, &box);
  run_program({"xdotool", "mousemove", std::to_string(x + box.x + box.width / 2),
               std::to_string(y + box.y + box.height / 2), "click", "1"});
  // The message is the id of the clicked item, and index 0 marks it as the first one on this
  // channel.
  EXPECT_EQ(web.run("return JSON.stringify(await window.clicked)"), (json{{"message", "hello"}, {"index", 0}}));
}

}  // namespace
}  // namespace wick::bridge::harness
