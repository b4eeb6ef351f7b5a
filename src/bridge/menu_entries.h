#pragma once
// Menu entries as pages describe and name them: options objects, [rid, kind] references into
// the calling web view's resource table, and [rid, id, kind] answers.
#include "shell/call.h"
#include "shell/menu.h"

#include <memory>
#include <string_view>

namespace wick {

// "Menu", "MenuItem", "Predefined", "Submenu", "Check", "Icon".
template <>
struct JsonDecoder<MenuKind> {
  static support::Result<MenuKind> decode(const nlohmann::json& value);
};

}  // namespace wick

namespace wick::bridge {

std::string_view kind_name(MenuKind kind);
// An id no other entry of this run has.
std::string new_entry_id();

// What a predefined About item shows unless the page says otherwise.
struct AboutDefaults {
  std::string_view name;
  std::string_view version;
};

using EntryResult = support::Result<std::shared_ptr<MenuEntry>>;

// A new entry of `kind` from its options (null: none), the argument `key` in failures:
// {id?, text?, enabled?, checked?, accelerator?, icon?, item?, items?, handler?}, as the
// kind has them. Without an id the entry gets a new one.
EntryResult make_entry(const Call& call, std::string_view key, MenuKind kind, const nlohmann::json& options,
                       const AboutDefaults& about);

// An entry of an `items` list: a [rid, kind] reference, or the options of a new entry whose
// kind its members tell ("item": Predefined, "checked": Check, "icon": Icon, "items":
// Submenu, else MenuItem).
EntryResult listed_entry(const Call& call, std::string_view key, const nlohmann::json& value,
                         const AboutDefaults& about);

// The caller's entry `rid`, which must be of `kind`.
EntryResult entry_of(const Call& call, std::uint32_t rid, MenuKind kind);
// The entry the call's `rid` and `kind` name.
EntryResult named_entry(const Call& call);

// The entry under a new resource id of the caller: [rid, id, kind].
Json entry_reference(const Call& call, const std::shared_ptr<MenuEntry>& entry);

}  // namespace wick::bridge
