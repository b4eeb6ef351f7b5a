/*
 * Turns the JSON a page sends about menus into MenuEntry objects, and hands entries back to the
 * page as resource references. make_entry reads one options object and listed_entry one element of
 * an `items` list; they call each other through read_items, so nested submenus are built depth
 * first and a failure at any depth fails the outermost entry. References take another path:
 * named_entry and two-element list items go to entry_of, which looks the rid up in the caller's
 * resource table and checks the kind. A new entry gets its rid only when entry_reference is called
 * for it.
 */
#include "bridge/menu_entries.h"

#include "bridge/command_args.h"

#include <fmt/format.h>

#include <array>
#include <atomic>

namespace wick {
namespace {

// A name's position here is cast to and from MenuKind, so the order must follow the enumerators'
// values: "Check" is at index 4 and has to be MenuKind 4.
constexpr std::array<std::string_view, 6> kKindNames{"Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon"};

struct Predefined {
  std::string_view name;
  PredefinedItem item;
  std::string_view text;  // shown unless the page gives its own
};

// The shown_elsewhere rows let a page name those items without failing. About has no text here
// because read_predefined builds it from the application name.
constexpr Predefined kPredefined[] = {
    {"Separator", PredefinedItem::separator, ""},
    {"Copy", PredefinedItem::copy, "Copy"},
    {"Cut", PredefinedItem::cut, "Cut"},
    {"Paste", PredefinedItem::paste, "Paste"},
    {"SelectAll", PredefinedItem::select_all, "Select All"},
    {"Undo", PredefinedItem::undo, "Undo"},
    {"Redo", PredefinedItem::redo, "Redo"},
    {"Minimize", PredefinedItem::minimize, "Minimize"},
    {"Maximize", PredefinedItem::maximize, "Maximize"},
    {"Fullscreen", PredefinedItem::fullscreen, "Toggle Full Screen"},
    {"Hide", PredefinedItem::hide, "Hide"},
    {"CloseWindow", PredefinedItem::close_window, "Close Window"},
    {"Quit", PredefinedItem::quit, "Quit"},
    {"About", PredefinedItem::about, ""},
    {"Services", PredefinedItem::shown_elsewhere, ""},
    {"HideOthers", PredefinedItem::shown_elsewhere, ""},
    {"ShowAll", PredefinedItem::shown_elsewhere, ""},
    {"BringAllToFront", PredefinedItem::shown_elsewhere, ""},
};

}  // namespace

support::Result<MenuKind> JsonDecoder<MenuKind>::decode(const nlohmann::json& value) {
  auto index = bridge::variant_index(value, kKindNames);
  if (!index) return support::error_of(index);
  return static_cast<MenuKind>(*index);
}

}  // namespace wick

namespace wick::bridge {
namespace {

// "item": a predefined item's name, or {"About": {name?, version?} or null}.
support::Result<> read_predefined(const ObjectArg& options, MenuEntry& entry, const AboutDefaults& about) {
  const auto* item = options.find("item");
  if (item == nullptr) return std::unexpected(options.invalid("missing field `item`"));
  const nlohmann::json* about_options = nullptr;
  // A copy, because the object form replaces it with its member's key: {"About": {"name": "Demo"}}
  // leaves "About" here and about_options pointing at the inner object. One-member objects are all
  // read this way, so {"Copy": null} means the same as "Copy".
  nlohmann::json name = *item;
  if (item->is_object() && item->size() == 1) {
    name = item->begin().key();
    about_options = &item->begin().value();
  }
  // Filled in table order, so the index found among the names also picks the right row of
  // kPredefined.
  std::array<std::string_view, std::size(kPredefined)> names;
  std::ranges::transform(kPredefined, names.begin(), &Predefined::name);
  auto index = variant_index(name, names);
  if (!index) return std::unexpected(options.invalid(index.error().message));
  const auto& predefined = kPredefined[*index];
  entry.predefined = predefined.item;
  entry.text = predefined.text;
  if (predefined.item != PredefinedItem::about) return {};
  static const nlohmann::json kNoMetadata;
  // The bare name "About" carries no metadata, so null stands in for it and both defaults apply
  // below.
  auto metadata = ObjectArg::read(options.call(), options.key(), about_options ? *about_options : kNoMetadata);
  if (!metadata) return support::error_of(metadata);
  auto about_name = metadata->optional<std::string>("name");
  if (!about_name) return support::error_of(about_name);
  auto version = metadata->optional<std::string>("version");
  if (!version) return support::error_of(version);
  entry.about_name = about_name->value_or(std::string(about.name));
  entry.about_version = version->value_or(std::string(about.version));
  // With the name "Demo" this is "About Demo". It is still only a default, which make_entry
  // replaces when the options have their own text.
  entry.text = "About " + entry.about_name;
  return {};
}

// Appends the entries in list order. Absent `items` leave the entry empty and are no failure,
// while a value that is not an array is one. Failures inside an item are reported under `key`, the
// argument the whole menu came in.
support::Result<> read_items(const ObjectArg& options, std::string_view key, MenuEntry& entry,
                             const AboutDefaults& about) {
  const auto* items = options.find("items");
  if (items == nullptr) return {};
  if (!items->is_array())
    return std::unexpected(options.invalid(json_decode::invalid_type(*items, "a sequence").message));
  for (const auto& item : *items) {
    auto listed = listed_entry(options.call(), key, item, about);
    if (!listed) return support::error_of(listed);
    entry.items.push_back(std::move(*listed));
  }
  return {};
}

}  // namespace

std::string_view kind_name(MenuKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::string new_entry_id() {
  // Atomic, so calls on different threads still draw different numbers; the first id is
  // "wick-menu-0".
  static std::atomic<std::uint64_t> next{0};
  return fmt::format("wick-menu-{}", next++);
}

EntryResult entry_of(const Call& call, std::uint32_t rid, MenuKind kind) {
  auto entry = call.resources().get<MenuEntry>(rid);
  // A wrong kind gives the same failure as an unknown rid, so callers may rely on the kind of any
  // entry they get.
  if (!entry || (*entry)->kind != kind) return std::unexpected(invalid_resource_id(rid));
  return entry;
}

EntryResult make_entry(const Call& call, std::string_view key, MenuKind kind, const nlohmann::json& options,
                       const AboutDefaults& about) {
  auto read = ObjectArg::read(call, key, options);
  if (!read) return support::error_of(read);
  const auto& object = *read;
  auto entry = std::make_shared<MenuEntry>();
  entry->kind = kind;
  // Comes before the general members so that a `text` given by the page, read further down,
  // overrides the predefined item's default.
  if (kind == MenuKind::Predefined)
    if (auto done = read_predefined(object, *entry, about); !done) return support::error_of(done);
  auto id = object.optional<std::string>("id");
  if (!id) return support::error_of(id);
  // value_or evaluates its argument either way, so a number is used up even when the page gives
  // its own id. Gaps in the numbering are normal.
  entry->id = id->value_or(new_entry_id());
  auto text = object.optional<std::string>("text");
  if (!text) return support::error_of(text);
  if (*text) entry->text = std::move(**text);
  auto enabled = object.optional<bool>("enabled");
  if (!enabled) return support::error_of(enabled);
  entry->enabled = enabled->value_or(true);
  auto checked = object.optional<bool>("checked");
  if (!checked) return support::error_of(checked);
  // The member is decoded for every kind, so a value of the wrong type fails even on a plain item,
  // but only a Check entry can end up checked.
  entry->checked = kind == MenuKind::Check && checked->value_or(false);
  auto accelerator = object.optional<std::string>("accelerator");
  if (!accelerator) return support::error_of(accelerator);
  // Only an accelerator the page gave is validated; an absent one skips the check and is stored as
  // an empty string.
  if (*accelerator && !is_valid_accelerator(**accelerator))
    return std::unexpected(object.invalid(fmt::format("invalid accelerator `{}`", **accelerator)));
  entry->accelerator = accelerator->value_or("");
  if (const auto* icon = object.find("icon"); icon != nullptr && kind == MenuKind::Icon) {
    auto image = read_image(call, key, *icon);
    if (!image) return support::error_of(image);
    entry->icon = **image;
  }
  if (entry->holds_items())
    if (auto done = read_items(object, key, *entry, about); !done) return support::error_of(done);
  auto handler = object.optional<std::string>("handler");
  if (!handler) return support::error_of(handler);
  // Without a handler, on_click keeps its default value.
  if (*handler) {
    auto channel = call.channel_from(key, **handler);
    if (!channel) return support::error_of(channel);
    entry->on_click = std::move(*channel);
  }
  return entry;
}

EntryResult listed_entry(const Call& call, std::string_view key, const nlohmann::json& value,
                         const AboutDefaults& about) {
  constexpr std::string_view kShape = "a menu item is [rid, kind] or its options";
  if (value.is_array()) {
    if (value.size() != 2) return std::unexpected(call.invalid(key, kShape));
    auto rid = JsonDecoder<std::uint32_t>::decode(value[0]);
    if (!rid) return std::unexpected(call.invalid(key, rid.error().message));
    auto kind = JsonDecoder<MenuKind>::decode(value[1]);
    if (!kind) return std::unexpected(call.invalid(key, kind.error().message));
    return entry_of(call, *rid, *kind);
  }
  if (!value.is_object()) return std::unexpected(call.invalid(key, kShape));
  // The first member present decides, whatever its value: {"checked": true, "icon": "x"} is a
  // Check entry, and make_entry then ignores the icon. Changing the order changes the kind of such
  // mixed options.
  const auto kind = value.contains("item")      ? MenuKind::Predefined
                    : value.contains("checked") ? MenuKind::Check
                    : value.contains("icon")    ? MenuKind::Icon
                    : value.contains("items")   ? MenuKind::Submenu
                                                : MenuKind::MenuItem;
  return make_entry(call, key, kind, value, about);
}

EntryResult named_entry(const Call& call) {
  auto rid = call.required<std::uint32_t>("rid");
  if (!rid) return support::error_of(rid);
  auto kind = call.required<MenuKind>("kind");
  if (!kind) return support::error_of(kind);
  return entry_of(call, *rid, *kind);
}

Json entry_reference(const Call& call, const std::shared_ptr<MenuEntry>& entry) {
  return Json::array({call.resources().add(entry), entry->id, kind_name(entry->kind)});
}

}  // namespace wick::bridge
