// The "menu" group: menus as entries of the calling web view's resource table, shown as a
// pop-up over a window, as a window's menu bar (the application menu is every window's that
// has none of its own) or as a tray icon's menu. UI thread, like the menus themselves.
#include "bridge/builtin_commands.h"
#include "bridge/command_args.h"
#include "bridge/menu_entries.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace wick::bridge {
namespace {

using Reply = support::Result<Payload>;

// What the group's commands share: the application, the About item's defaults, and the
// menus shown as menu bars.
struct Menus {
  Menus(const App& application, AboutDefaults defaults) : app(application), about(defaults) {}

  // A window shows its own menu as its menu bar, else the application's.
  void show_menu_bar(const std::string& label) {
    // A label without a window is passed over, so callers need not check that it still exists.
    if (auto window = app.window(label)) {
      auto own = window_menus.find(label);
      window->set_menu(own != window_menus.end() ? own->second : app_menu);
    }
  }

  // Held by reference: the application must outlive every command that shares this object.
  const App& app;
  const AboutDefaults about;
  // Null until set_as_app_menu first runs, which is why the first call of that command answers
  // null.
  std::shared_ptr<MenuEntry> app_menu;
  // Keyed by window label. A menu found here wins over app_menu for that window.
  std::map<std::string, std::shared_ptr<MenuEntry>, std::less<>> window_menus;
};

// The menu or submenu the call names.
EntryResult named_container(const Call& call) {
  // Both menus and submenus can pass, since the test is whether the entry holds items and not
  // which kind it is.
  auto entry = named_entry(call);
  if (!entry) return entry;
  if (!(*entry)->holds_items()) return support::fail(fmt::format("a {} holds no items", kind_name((*entry)->kind)));
  return entry;
}

// Searches the whole tree below `menu` by identity, not by id. `menu` itself is not compared, so a
// caller that cares has to do that separately. The recursion ends because add_items refuses to
// build a cycle.
bool holds(const MenuEntry& menu, const MenuEntry* wanted) {
  return std::ranges::any_of(menu.items,
                             [wanted](const auto& item) { return item.get() == wanted || holds(*item, wanted); });
}

// Adds the call's `items` to the menu it names at `position` (the end when past it).
Reply add_items(const Call& call, const AboutDefaults& about, std::optional<std::size_t> position) {
  auto menu = named_container(call);
  if (!menu) return support::error_of(menu);
  auto listed = call.required<std::vector<nlohmann::json>>("items");
  if (!listed) return support::error_of(listed);
  // All items are resolved before the menu is touched, so one bad item in the list leaves the menu
  // as it was.
  std::vector<std::shared_ptr<MenuEntry>> items;
  for (const auto& value : *listed) {
    auto item = listed_entry(call, "items", value, about);
    if (!item) return support::error_of(item);
    // A menu inside itself would never end.
    if (item->get() == menu->get() || holds(**item, menu->get())) return support::fail("a menu cannot hold itself");
    items.push_back(std::move(*item));
  }
  auto& into = (*menu)->items;
  // With three items already there, position 10 becomes 3 and so does a missing position; position
  // 1 puts the new items, in the order listed, between the first and the second.
  const auto at = std::min(position.value_or(into.size()), into.size());
  into.insert(into.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
  // Announced once for the whole batch, after the items are in place.
  menus_changed();
  return nullptr;
}

// Depth first: an item's own subtree is searched before its next sibling, and the first match wins
// when ids repeat. The menu passed in is not a candidate itself. Gives null when nothing matches.
std::shared_ptr<MenuEntry> find_by_id(const MenuEntry& menu, std::string_view id) {
  for (const auto& item : menu.items) {
    if (item->id == id) return item;
    if (auto found = find_by_id(*item, id)) return found;
  }
  return nullptr;
}

// [rid, id] of a menu under a new resource id of the caller, or null.
Json menu_reference(const Call& call, const std::shared_ptr<MenuEntry>& menu) {
  return menu ? Json::array({call.resources().add(menu), menu->id}) : Json(nullptr);
}

support::Result<std::shared_ptr<Window>> named_window(const App& app, const Call& call) {
  auto label = call.optional<std::string>("window");
  if (!label) return support::error_of(label);
  // Without a `window` argument the call means the window it came from.
  auto window = app.window(label->value_or(call.caller().window_label));
  if (!window) return support::fail("window not found");
  return window;
}

// `at` as pages pass a position: {"Physical": {x, y}} or {"Logical": {x, y}}.
support::Result<std::optional<PhysicalPosition>> popup_position(const Call& call, const Window& window) {
  auto at = call.optional<nlohmann::json>("at");
  if (!at) return support::error_of(at);
  // Leaving the position out is not an error: the pop-up is then shown without one.
  if (!*at) return std::nullopt;
  auto position = ObjectArg::read(call, "at", **at);
  if (!position) return support::error_of(position);
  // When both keys are present, Logical is the one used; see the choice of `point` below.
  const auto* logical = position->find("Logical");
  const auto* physical = position->find("Physical");
  constexpr std::string_view kShape = "a position is {Physical: {x, y}} or {Logical: {x, y}}";
  if (logical == nullptr && physical == nullptr) return std::unexpected(call.invalid("at", kShape));
  auto point = ObjectArg::read(call, "at", logical != nullptr ? *logical : *physical);
  if (!point) return support::error_of(point);
  auto x = point->optional<double>("x");
  if (!x) return support::error_of(x);
  auto y = point->optional<double>("y");
  if (!y) return support::error_of(y);
  // The coordinates are read as optional so that a missing one gets the message about the whole
  // shape.
  if (!*x || !*y) return std::unexpected(call.invalid("at", kShape));
  // Only logical coordinates need the window's scale, so a physical position cannot fail on
  // reading it.
  auto scale = logical != nullptr ? window.scale_factor() : support::Result<double>(1);
  if (!scale) return support::error_of(scale);
  // The cast drops the fraction: a logical x of 10.5 at scale 1.25 is 13.125 and becomes 13, while
  // a physical 10.5 becomes 10.
  return PhysicalPosition{static_cast<std::int32_t>(**x * *scale), static_cast<std::int32_t>(**y * *scale)};
}

// The menu a new application gets: File, Edit, Window and Help with the shell's own items.
std::shared_ptr<MenuEntry> default_menu(const AboutDefaults& about) {
  // Gives each entry an id of its own, so the two Close Window items below remain distinct entries
  // that can be found separately.
  auto entry = [](MenuKind kind, std::string text, std::vector<std::shared_ptr<MenuEntry>> items = {}) {
    return std::make_shared<MenuEntry>(
        MenuEntry{.kind = kind, .id = new_entry_id(), .text = std::move(text), .items = std::move(items)});
  };
  // Separators use the empty default text. The entry's kind only says that it is predefined; the
  // `predefined` member says which action it stands for.
  auto predefined = [&entry](PredefinedItem item, std::string text = "") {
    auto made = entry(MenuKind::Predefined, std::move(text));
    made->predefined = item;
    return made;
  };
  // Built ahead of the tree because it needs two more members than the other items. A product
  // called Demo gets the text "About Demo".
  auto about_item = predefined(PredefinedItem::about, fmt::format("About {}", about.name));
  about_item->about_name = about.name;
  about_item->about_version = about.version;
  using P = PredefinedItem;
  // A new tree is made on each call, so changing one default menu does not change another.
  return entry(
      MenuKind::Menu, "",
      {entry(MenuKind::Submenu, "&File", {predefined(P::close_window, "Close Window"), predefined(P::quit, "Quit")}),
       entry(MenuKind::Submenu, "&Edit",
             {predefined(P::undo, "Undo"), predefined(P::redo, "Redo"), predefined(P::separator),
              predefined(P::cut, "Cut"), predefined(P::copy, "Copy"), predefined(P::paste, "Paste"),
              predefined(P::select_all, "Select All")}),
       entry(MenuKind::Submenu, "&Window",
             {predefined(P::minimize, "Minimize"), predefined(P::maximize, "Maximize"), predefined(P::separator),
              predefined(P::close_window, "Close Window")}),
       entry(MenuKind::Submenu, "&Help", {about_item})});
}

// A command on the entry the call names, answering `answer(entry)`.
Command on_entry(std::string name, Reply (*answer)(MenuEntry&, const Call&)) {
  // `answer` is a plain function pointer, so the lambdas passed in cannot capture. They get the
  // entry by reference, valid while `entry` holds it during the call.
  return {std::move(name), Runs::on_ui_thread, [answer](const Call& call) -> Reply {
            auto entry = named_entry(call);
            if (!entry) return support::error_of(entry);
            return answer(**entry, call);
          }};
}

// A command that sets one member of the named entry from the argument `key`.
template <class T>
Command setter(std::string name, std::string key,
               support::Result<> (*apply)(MenuEntry&, std::optional<T>, const Call&)) {
  // T is spelled out at each use because it cannot be deduced from a lambda. An argument left out
  // still reaches `apply`, as an empty optional, and each setter picks its own default.
  return {std::move(name), Runs::on_ui_thread, [key = std::move(key), apply](const Call& call) -> Reply {
            auto entry = named_entry(call);
            if (!entry) return support::error_of(entry);
            auto value = call.optional<T>(key);
            if (!value) return support::error_of(value);
            // A refused value returns here, before the change is announced, so `apply` must do its
            // checks before it writes to the entry.
            if (auto done = apply(**entry, std::move(*value), call); !done) return support::error_of(done);
            menus_changed();
            return nullptr;
          }};
}

// `what` finishes the sentence that starts with the kind of the entry, as in "is never checked" or
// "shows no icon".
support::Result<> check_kind(const MenuEntry& entry, MenuKind kind, std::string_view what) {
  if (entry.kind == kind) return {};
  return support::fail(fmt::format("a {} {}", kind_name(entry.kind), what));
}

}  // namespace

std::vector<Command> menu_commands(const App& app) {
  // One Menus object is shared by the commands that need it and lives as long as any of them does.
  // Those commands all run on the UI thread, so it needs no lock.
  auto shared = std::make_shared<Menus>(app, AboutDefaults{app.config().product_name, app.config().version});
  // Wraps a function that takes the shared state as an ordinary command. Commands that work on the
  // named entry alone are listed without it.
  auto with_menus = [shared](std::string name, Reply (*run)(Menus&, const Call&)) {
    return Command{std::move(name), Runs::on_ui_thread, [shared, run](const Call& call) { return run(*shared, call); }};
  };
  // A submenu another desktop shows in a place of its own (a window list, a help menu).
  auto shown_elsewhere = +[](const Call& call) -> Reply {
    // The rid is still looked up as a submenu, so a bad one is reported; otherwise the call
    // changes nothing and answers null.
    auto rid = call.required<std::uint32_t>("rid");
    if (!rid) return support::error_of(rid);
    auto menu = entry_of(call, *rid, MenuKind::Submenu);
    if (!menu) return support::error_of(menu);
    return nullptr;
  };
  return {
      with_menus("new",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto kind = call.required<MenuKind>("kind");
                   if (!kind) return support::error_of(kind);
                   auto options = call.optional<nlohmann::json>("options");
                   if (!options) return support::error_of(options);
                   // Missing options are passed on as JSON null, leaving make_entry to decide what
                   // the kind can do without.
                   auto entry = make_entry(call, "options", *kind, options->value_or(nullptr), menus.about);
                   if (!entry) return support::error_of(entry);
                   auto handler = call.optional<std::string>("handler");
                   if (!handler) return support::error_of(handler);
                   // The click channel is optional. It is attached before the entry is handed out,
                   // so the page never holds a menu whose handler is still to come.
                   if (*handler) {
                     auto channel = call.channel_from("handler", **handler);
                     if (!channel) return support::error_of(channel);
                     (*entry)->on_click = std::move(*channel);
                   }
                   // The entry gets its resource id last, once nothing can fail any more. The page
                   // receives both the rid, for later calls, and the menu's own id.
                   return Json::array({call.resources().add(*entry), (*entry)->id});
                 }),
      with_menus(
          "create_default",
          [](Menus& menus, const Call& call) -> Reply { return menu_reference(call, default_menu(menus.about)); }),
      with_menus("append", [](Menus& menus, const Call& call) { return add_items(call, menus.about, std::nullopt); }),
      with_menus("prepend", [](Menus& menus, const Call& call) { return add_items(call, menus.about, 0); }),
      with_menus("insert",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto position = call.required<std::uint32_t>("position");
                   if (!position) return support::error_of(position);
                   // A position past the end is not an error; add_items turns it into an append.
                   return add_items(call, menus.about, *position);
                 }),
      with_menus("remove",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto menu = named_container(call);
                   if (!menu) return support::error_of(menu);
                   auto item = call.required<nlohmann::json>("item");
                   if (!item) return support::error_of(item);
                   // add_items hands listed_entry values of any shape, but removal needs a
                   // reference to an entry that already exists, so anything except an array is
                   // turned away first.
                   if (!item->is_array()) return std::unexpected(call.invalid("item", "a menu item is [rid, kind]"));
                   auto removed = listed_entry(call, "item", *item, menus.about);
                   if (!removed) return support::error_of(removed);
                   // Compares pointers, so an item with the same id or text does not count. An
                   // entry that was added twice loses both places: removing a from [a, b, a]
                   // leaves [b]. Only direct items are searched, not those of submenus.
                   if (std::erase((*menu)->items, *removed) == 0) return support::fail("the item is not in this menu");
                   menus_changed();
                   return nullptr;
                 }),
      {"remove_at", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto menu = named_container(call);
         if (!menu) return support::error_of(menu);
         auto position = call.required<std::uint32_t>("position");
         if (!position) return support::error_of(position);
         auto& items = (*menu)->items;
         // Past the end nothing is removed and the answer is null, with no change announced.
         if (*position >= items.size()) return nullptr;
         // This copy keeps the entry alive after it leaves the list, so that the answer can still
         // refer to it.
         auto removed = items[*position];
         items.erase(items.begin() + *position);
         menus_changed();
         return entry_reference(call, removed);
       }},
      {"items", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto menu = named_container(call);
         if (!menu) return support::error_of(menu);
         Json items = Json::array();
         // Lists direct items only; a submenu appears as one entry, and its own items take another
         // call.
         for (const auto& item : (*menu)->items) items.push_back(entry_reference(call, item));
         return items;
       }},
      {"get", Runs::on_ui_thread,
       +[](const Call& call) -> Reply {
         auto menu = named_container(call);
         if (!menu) return support::error_of(menu);
         auto id = call.required<std::string>("id");
         if (!id) return support::error_of(id);
         // Looks through submenus as well, unlike "items" and "remove". An unknown id is answered
         // with null, not an error.
         auto found = find_by_id(**menu, *id);
         return found ? entry_reference(call, found) : Json(nullptr);
       }},
      with_menus("popup",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto menu = named_container(call);
                   if (!menu) return support::error_of(menu);
                   auto window = named_window(menus.app, call);
                   if (!window) return support::error_of(window);
                   // Needs the window first, because a logical position is converted with that
                   // window's scale.
                   auto at = popup_position(call, **window);
                   if (!at) return support::error_of(at);
                   (*window)->popup_menu(*menu, *at);
                   return nullptr;
                 }),
      with_menus("set_as_app_menu",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto rid = call.required<std::uint32_t>("rid");
                   if (!rid) return support::error_of(rid);
                   auto menu = entry_of(call, *rid, MenuKind::Menu);
                   if (!menu) return support::error_of(menu);
                   // The new menu has to be stored before the loop, since show_menu_bar reads it
                   // from there.
                   auto previous = std::exchange(menus.app_menu, *menu);
                   // Every window is refreshed, but one with a menu of its own is simply given
                   // that menu again.
                   for (const auto& label : menus.app.window_labels()) menus.show_menu_bar(label);
                   // The menu that was replaced goes back to the caller under a new resource id,
                   // so the page can keep it and restore it later.
                   return menu_reference(call, previous);
                 }),
      with_menus("set_as_window_menu",
                 [](Menus& menus, const Call& call) -> Reply {
                   auto rid = call.required<std::uint32_t>("rid");
                   if (!rid) return support::error_of(rid);
                   auto menu = entry_of(call, *rid, MenuKind::Menu);
                   if (!menu) return support::error_of(menu);
                   auto window = named_window(menus.app, call);
                   if (!window) return support::error_of(window);
                   const auto& label = (*window)->label();
                   // For a window's first own menu, the index creates an empty slot and the
                   // exchange yields null, so the answer is null. Later calls answer with the menu
                   // they replaced.
                   auto previous = std::exchange(menus.window_menus[label], *menu);
                   // Only this window changes; the others keep what they show.
                   menus.show_menu_bar(label);
                   return menu_reference(call, previous);
                 }),
      {"set_as_windows_menu_for_nsapp", Runs::on_ui_thread, shown_elsewhere},
      {"set_as_help_menu_for_nsapp", Runs::on_ui_thread, shown_elsewhere},
      on_entry("text", [](MenuEntry& entry, const Call&) -> Reply { return entry.text; }),
      on_entry("is_enabled", [](MenuEntry& entry, const Call&) -> Reply { return entry.enabled; }),
      on_entry("is_checked",
               [](MenuEntry& entry, const Call&) -> Reply {
                 // Asking an entry of another kind is an error rather than false, so a page
                 // notices that it holds the wrong item.
                 if (auto check = check_kind(entry, MenuKind::Check, "is never checked"); !check)
                   return support::error_of(check);
                 return entry.checked;
               }),
      setter<std::string>("set_text", "text",
                          [](MenuEntry& entry, std::optional<std::string> text, const Call&) -> support::Result<> {
                            // Leaving the text out clears it.
                            entry.text = std::move(text).value_or("");
                            return {};
                          }),
      setter<bool>("set_enabled", "enabled",
                   [](MenuEntry& entry, std::optional<bool> enabled, const Call&) -> support::Result<> {
                     // Leaving the flag out enables the entry.
                     entry.enabled = enabled.value_or(true);
                     return {};
                   }),
      setter<bool>("set_checked", "checked",
                   [](MenuEntry& entry, std::optional<bool> checked, const Call&) -> support::Result<> {
                     // The kind is checked before the write, so a refused call leaves the entry as
                     // it was. Without a value the entry becomes unchecked.
                     if (auto check = check_kind(entry, MenuKind::Check, "is never checked"); !check) return check;
                     entry.checked = checked.value_or(false);
                     return {};
                   }),
      setter<std::string>(
          "set_accelerator", "accelerator",
          [](MenuEntry& entry, std::optional<std::string> accelerator, const Call& call) -> support::Result<> {
            // An invalid accelerator is refused and the old one stays. Leaving the argument out
            // skips the check and clears the accelerator.
            if (accelerator && !is_valid_accelerator(*accelerator))
              return std::unexpected(
                  call.invalid("accelerator", fmt::format("invalid accelerator `{}`", *accelerator)));
            entry.accelerator = accelerator.value_or("");
            return {};
          }),
      setter<nlohmann::json>(
          "set_icon", "icon",
          [](MenuEntry& entry, std::optional<nlohmann::json> icon, const Call& call) -> support::Result<> {
            // Checked even when the icon is to be removed, so clearing the icon of another kind of
            // entry fails too.
            if (auto check = check_kind(entry, MenuKind::Icon, "shows no icon"); !check) return check;
            // No icon argument means take the present icon away.
            if (!icon) {
              entry.icon.reset();
              return {};
            }
            // The image is read in full before the entry is touched, so a failure keeps the old
            // icon.
            auto image = read_image(call, "icon", *icon);
            if (!image) return support::error_of(image);
            entry.icon = **image;
            return {};
          }),
  };
}

}  // namespace wick::bridge
