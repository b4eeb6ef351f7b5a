// The "tray" group: tray icons by id, handed to the page as entries of its resource table.
// The indicator shows a picture, a label and a menu; it has no tooltip, template images or
// clicks of its own, so those settings are read and have nothing to change.
#include "bridge/builtin_commands.h"
#include "bridge/command_args.h"
#include "bridge/menu_entries.h"

#include <fmt/format.h>

namespace wick::bridge {
namespace {

using Reply = support::Result<Payload>;

// The menu a tray shows: [rid, kind] of a menu or submenu the page made, or null for none.
support::Result<std::shared_ptr<MenuEntry>> tray_menu(const Call& call, std::string_view key,
                                                      const nlohmann::json* value) {
  // A missing value and an explicit null both succeed with a null pointer, so callers must tell
  // "no menu" apart from an error.
  if (value == nullptr || value->is_null()) return nullptr;
  if (!value->is_array()) return std::unexpected(call.invalid(key, "a menu is [rid, kind]"));
  auto menu = listed_entry(call, key, *value, {});
  if (!menu) return support::error_of(menu);
  // The pair may name an entry that is not a container, such as a plain item, and a tray cannot
  // show that as its menu.
  if (!(*menu)->holds_items()) return support::fail(fmt::format("a {} holds no items", kind_name((*menu)->kind)));
  return menu;
}

// A missing or null value clears the icon. An image that cannot be read returns its error before
// the tray is touched, so the old icon stays.
support::Result<> apply_icon(const Call& call, TrayIcon& tray, std::string_view key, const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) {
    tray.set_icon(nullptr);
    return {};
  }
  auto image = read_image(call, key, *value);
  if (!image) return support::error_of(image);
  // The tray gets a plain pointer; `image` keeps its hold on the picture until this function
  // returns.
  tray.set_icon(image->get());
  return {};
}

// A command on the tray the call's `rid` names, with the argument `key` (null when missing).
using TrayAction = support::Result<> (*)(const Call&, TrayIcon&, const nlohmann::json*);
// Wraps `apply` in the steps its commands share: find the tray by `rid`, read the one argument,
// run the action and answer null. The first step that fails ends the call with its error. `apply`
// is a plain function pointer, so the lambdas passed here capture nothing and have to repeat their
// key for error messages.
Command on_tray(std::string name, std::string key, TrayAction apply) {
  return {std::move(name), Runs::on_ui_thread, [key = std::move(key), apply](const Call& call) -> Reply {
            auto rid = call.required<std::uint32_t>("rid");
            if (!rid) return support::error_of(rid);
            auto tray = call.resources().get<TrayIcon>(*rid);
            if (!tray) return support::error_of(tray);
            auto value = call.optional<nlohmann::json>(key);
            if (!value) return support::error_of(value);
            // This points into the local `value`, so an action may use it during the call but must
            // not keep it.
            const nlohmann::json* given = *value ? &**value : nullptr;
            if (auto done = apply(call, **tray, given); !done) return support::error_of(done);
            return nullptr;
          }};
}

// Reads a setting the indicator cannot show, so a wrong one still fails like elsewhere.
template <class T>
support::Result<> expect_type(const Call& call, std::string_view key, const nlohmann::json* value) {
  if (value == nullptr) return {};
  auto read = JsonDecoder<T>::decode(*value);
  if (!read) return std::unexpected(call.invalid(key, read.error().message));
  return {};
}

// Reads and checks every option before it creates the tray, so a wrong option returns an error and
// leaves no half-configured tray behind. A new check belongs above the create call for the same
// reason.
support::Result<std::shared_ptr<TrayIcon>> create_tray(App& app, const Call& call, const ObjectArg& options) {
  auto id = options.optional<std::string>("id");
  if (!id) return support::error_of(id);
  auto menu = tray_menu(call, "options", options.find("menu"));
  if (!menu) return support::error_of(menu);
  auto title = options.optional<std::string>("title");
  if (!title) return support::error_of(title);
  auto icon_dir = options.optional<std::string>("tempDirPath");
  if (!icon_dir) return support::error_of(icon_dir);
  // These flags are checked for their type and then dropped; a missing one passes.
  for (const auto* flag : {"iconAsTemplate", "menuOnLeftClick", "showMenuOnLeftClick"})
    if (auto read = expect_type<bool>(call, "options", options.find(flag)); !read) return support::error_of(read);
  if (auto read = expect_type<std::string>(call, "options", options.find("tooltip")); !read)
    return support::error_of(read);
  // Holds the picture until the tray exists, since the icon can only be applied after creation.
  std::shared_ptr<const Image> icon;
  if (const auto* value = options.find("icon")) {
    auto image = read_image(call, "options", *value);
    if (!image) return support::error_of(image);
    icon = std::move(*image);
  }

  // Without an id from the page the tray gets a generated one. value_or evaluates its argument
  // either way, so new_entry_id also runs when the page gave an id.
  auto tray = app.trays().create(id->value_or(new_entry_id()), nullptr);
  if (!tray) return support::error_of(tray);
  // From here on only settings that were given are applied, the folder ahead of the icon. An
  // option left out keeps whatever the new tray starts with.
  if (*icon_dir) (*tray)->set_icon_dir(**icon_dir);
  if (icon) (*tray)->set_icon(icon.get());
  if (*menu) (*tray)->set_menu(*menu);
  if (*title) (*tray)->set_title(**title);
  return tray;
}

}  // namespace

std::vector<Command> tray_commands(App& app) {
  // Builds a command that finds its tray by the string `id`, where on_tray uses a resource number.
  // The closures hold `app` by reference, so it must outlive the returned commands.
  auto by_id = [&app](std::string name, Reply (*run)(Trays&, const Call&, const std::string& id)) {
    return Command{std::move(name), Runs::on_ui_thread, [&app, run](const Call& call) -> Reply {
                     auto id = call.required<std::string>("id");
                     if (!id) return support::error_of(id);
                     return run(app.trays(), call, *id);
                   }};
  };
  return {
      {"new", Runs::on_ui_thread,
       [&app](const Call& call) -> Reply {
         auto given = call.optional<nlohmann::json>("options");
         if (!given) return support::error_of(given);
         // Kept in a named local so that the JSON outlives the reading of `options` in
         // create_tray. Missing options become a JSON null here, and ObjectArg::read decides what
         // that means.
         const auto object = given->value_or(nullptr);
         auto options = ObjectArg::read(call, "options", object);
         if (!options) return support::error_of(options);
         auto tray = create_tray(app, call, *options);
         if (!tray) return support::error_of(tray);
         // The page gets [rid, id], for example [7, "main"]: the number addresses the on_tray
         // commands, the string the by_id ones.
         return Json::array({call.resources().add(*tray), (*tray)->id()});
       }},
      by_id("get_by_id",
            [](Trays& trays, const Call& call, const std::string& id) -> Reply {
              auto tray = trays.find(id);
              // An unknown id is answered with null and is not an error. A tray that is found is
              // added to the caller's resource table on each lookup.
              return tray ? Json(call.resources().add(tray)) : Json(nullptr);
            }),
      by_id("remove_by_id",
            [](Trays& trays, const Call&, const std::string& id) -> Reply {
              // The page gets null whether or not a tray had this id.
              trays.remove(id);
              return nullptr;
            }),
      on_tray("set_icon", "icon",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* icon) {
                return apply_icon(call, tray, "icon", icon);
              }),
      on_tray("set_icon_with_as_template", "icon",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* icon) -> support::Result<> {
                // Read before the icon is applied, so a value of the wrong type fails the call
                // with the old icon still in place. The flag itself is not used further.
                auto as_template = call.optional<bool>("asTemplate");
                if (!as_template) return support::error_of(as_template);
                return apply_icon(call, tray, "icon", icon);
              }),
      on_tray("set_menu", "menu",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* value) -> support::Result<> {
                auto menu = tray_menu(call, "menu", value);
                if (!menu) return support::error_of(menu);
                // A null menu is passed on here and replaces the current one, whereas create_tray
                // skips the call when there is none.
                tray.set_menu(*menu);
                return {};
              }),
      on_tray("set_title", "title",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* value) -> support::Result<> {
                // The type check has to come first, because get would throw on a value of another
                // type instead of returning an error. A missing title then sets an empty one.
                if (auto read = expect_type<std::string>(call, "title", value); !read) return read;
                tray.set_title(value ? value->get<std::string>() : "");
                return {};
              }),
      on_tray("set_visible", "visible",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* value) -> support::Result<> {
                if (auto read = expect_type<bool>(call, "visible", value); !read) return read;
                // A missing argument counts as true, so the command without one shows the tray.
                tray.set_visible(value == nullptr || value->get<bool>());
                return {};
              }),
      on_tray("set_temp_dir_path", "path",
              [](const Call& call, TrayIcon& tray, const nlohmann::json* value) -> support::Result<> {
                if (auto read = expect_type<std::string>(call, "path", value); !read) return read;
                // A missing path leaves the folder as it was, unlike set_title, where a missing
                // value clears the text.
                if (value) tray.set_icon_dir(value->get<std::string>());
                return {};
              }),
      on_tray("set_tooltip", "tooltip",
              [](const Call& call, TrayIcon&, const nlohmann::json* value) {
                return expect_type<std::string>(call, "tooltip", value);
              }),
      on_tray("set_icon_as_template", "asTemplate",
              [](const Call& call, TrayIcon&, const nlohmann::json* value) {
                return expect_type<bool>(call, "asTemplate", value);
              }),
      on_tray("set_show_menu_on_left_click", "onLeft",
              [](const Call& call, TrayIcon&, const nlohmann::json* value) {
                return expect_type<bool>(call, "onLeft", value);
              }),
  };
}

}  // namespace wick::bridge
