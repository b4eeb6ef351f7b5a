/*
 * Pins down the tables that say which commands a window may call, and the check that reads them.
 * The grant table maps a full command name to its grants, and the manifests describe the
 * permissions of each group. `is_allowed` goes from a command and its caller to a yes or no, while
 * `grant_fits` judges a single grant against a caller. The totals are exact, so adding or removing
 * a permission means changing the numbers here too.
 */
#include "context/capabilities/capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace context::capabilities {
namespace {

using namespace std::string_view_literals;

// Takes what lies between the first colon and the bar: in `plugin:window|set_focus` the name
// starts at 7 and the bar is at 13, which gives the six letters of `window`.
std::string group_of(std::string_view command) {
  const auto start = command.find(':') + 1;
  return std::string(command.substr(start, command.find('|') - start));
}

TEST(CapabilityTables, ResolveToTheGrantsOfTheMainWindow) {
  std::size_t grants = 0;
  std::map<std::string, std::size_t> keys_per_group;
  for (const auto& entry : grant_table()) {
    grants += entry.grants.size();
    ++keys_per_group[group_of(entry.command)];
    // Every grant: local content in window "main", no web-view pattern.
    for (const auto& grant : entry.grants) {
      EXPECT_EQ(grant.origin, Origin::local) << entry.command;
      // Comparing whole lists demands exactly one pattern, so a second window added beside "main"
      // fails as well.
      EXPECT_EQ(std::vector(grant.windows.begin(), grant.windows.end()), std::vector{"main"sv}) << entry.command;
      EXPECT_TRUE(grant.webviews.empty()) << entry.command;
    }
  }
  EXPECT_EQ(grant_table().size(), 107u);
  // Two more than the 107 commands, because `plugin:app|name` and `plugin:app|version` have two
  // grants each.
  EXPECT_EQ(grants, 109u);
  EXPECT_TRUE(denial_table().empty());
  const std::map<std::string, std::size_t> expected = {
      {"app", 8},   {"event", 4},   {"image", 5},   {"menu", 22},     {"path", 8},  {"resources", 1},
      {"tray", 12}, {"webview", 4}, {"window", 37}, {"deep-link", 1}, {"shell", 1}, {"updater", 4},
  };
  EXPECT_EQ(keys_per_group, expected);  // window-state has none
}

TEST(CapabilityTables, LookUpCommandsByIdentifier) {
  // Looking every key up again also shows that the table is in look-up order.
  for (const auto& entry : grant_table()) {
    auto found = lookup_grants(entry.command);
    ASSERT_TRUE(found) << entry.command;
    // Comparing addresses shows that the look-up hands out the table's own grants and found this
    // very entry, not another with equal content.
    EXPECT_EQ(found->data(), entry.grants.data()) << entry.command;
  }
  const std::pair<std::string_view, std::size_t> granted[] = {
      {"plugin:app|name", 2},
      {"plugin:app|version", 2},
      {"plugin:app|wick_version", 1},
      {"plugin:window|set_focus", 1},
      {"plugin:window|close", 1},
      {"plugin:window|start_dragging", 1},
      {"plugin:deep-link|get_current", 1},
      {"plugin:shell|open", 1},
      {"plugin:updater|download_and_install", 1},
      {"plugin:webview|internal_toggle_devtools", 1},
  };
  for (const auto& [command, count] : granted) {
    auto found = lookup_grants(command);
    ASSERT_TRUE(found) << command;
    EXPECT_EQ(found->size(), count) << command;
  }
  // Names are matched whole: a known group with an unknown command, a missing plugin prefix, an
  // empty command after the bar and a `core:` prefix all find nothing. The `core:` prefix belongs
  // to the manifests, not to command names.
  for (auto command :
       {"plugin:window-state|save_window_state"sv, "plugin:window-state|restore_state"sv, "plugin:shell|execute"sv,
        "plugin:deep-link|register"sv, "plugin:window|create"sv, "plugin:webview|create_webview"sv,
        "plugin:core:window|set_focus"sv, "plugin:window|"sv, "set_focus"sv, ""sv}) {
    EXPECT_FALSE(lookup_grants(command)) << command;
    EXPECT_FALSE(lookup_denials(command)) << command;
  }
}

TEST(CapabilityTables, DescribeEveryPermissionOfEveryGroup) {
  std::size_t permissions = 0;
  for (const auto& manifest : manifests()) {
    permissions += manifest.permissions.size();
    // The address must be that of this element, so a second manifest with the same group name
    // would fail here.
    EXPECT_EQ(lookup_manifest(manifest.group), &manifest);
    EXPECT_EQ(manifest.default_set.identifier, "default");
    EXPECT_EQ(manifest.default_set.description, "");
  }
  EXPECT_EQ(manifests().size(), 14u);
  EXPECT_EQ(permissions, 358u);
  EXPECT_EQ(lookup_manifest("window"), nullptr);  // groups keep their "core:" prefix here

  const Manifest* core = lookup_manifest("core");
  ASSERT_NE(core, nullptr);
  // The `core` group has no permissions of its own; its default set only names the default sets of
  // nine other groups, in a fixed order.
  EXPECT_TRUE(core->permissions.empty());
  EXPECT_EQ(std::vector(core->default_set.permissions.begin(), core->default_set.permissions.end()),
            (std::vector{"core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
                         "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
                         "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv}));

  const Manifest* app = lookup_manifest("core:app");
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->default_set.permissions[2], "allow-wick-version");
  const Manifest* window = lookup_manifest("core:window");
  ASSERT_NE(window, nullptr);
  // Searches by identifier and returns an iterator into the window group's permissions, so a miss
  // has to be compared with the end of that same list.
  auto permission = [&](std::string_view id) {
    return std::ranges::find(window->permissions, id, &Permission::identifier);
  };
  auto allow = permission("allow-set-focus");
  ASSERT_NE(allow, window->permissions.end());
  EXPECT_EQ(std::vector(allow->allow.begin(), allow->allow.end()), std::vector{"set_focus"sv});
  EXPECT_TRUE(allow->deny.empty());
  auto deny = permission("deny-set-focus");
  ASSERT_NE(deny, window->permissions.end());
  EXPECT_TRUE(deny->allow.empty());
  EXPECT_EQ(std::vector(deny->deny.begin(), deny->deny.end()), std::vector{"set_focus"sv});
}

// The hosted caller carries the same window and view labels as the local one and is still refused,
// because the grants in the table are for local content. A command without an entry is refused
// even to the local main window.
TEST(CapabilityCheck, GrantsOnlyLocalContentInTheMainWindow) {
  const Caller local_main{Origin::local, "wick://localhost/", "main", "main"};
  const Caller local_other_window{Origin::local, "wick://localhost/", "settings", "settings"};
  const Caller local_main_window_other_view{Origin::local, "wick://localhost/", "main", "sidebar"};
  const Caller hosted{Origin::remote, "https://app.vantle.io/chat", "main", "main"};
  struct Case {
    std::string_view command;
    const Caller& caller;
    bool allowed;
  } cases[] = {
      {"plugin:window|set_focus", local_main, true},
      {"plugin:app|name", local_main, true},
      {"plugin:updater|check", local_main, true},
      {"plugin:window|set_focus", local_main_window_other_view, true},  // the window pattern suffices
      {"plugin:window|set_focus", local_other_window, false},
      {"plugin:app|name", local_other_window, false},
      {"plugin:window|set_focus", hosted, false},
      {"plugin:event|listen", hosted, false},
      {"plugin:shell|open", hosted, false},
      {"plugin:window-state|save_window_state", local_main, false},
      {"plugin:window|no_such_command", local_main, false},
      {"no_plugin_prefix", local_main, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_allowed(c.command, c.caller), c.allowed) << c.command;
}

TEST(CapabilityCheck, MatchesGrantContextAndLabels) {
  constexpr std::string_view main_only[] = {"main"};
  constexpr std::string_view any_panel[] = {"panel-*"};
  const Grant remote_grant{Origin::remote, "https://*.vantle.io/*", main_only, {}};
  const Grant view_grant{Origin::local, "", main_only, any_panel};
  struct Case {
    const Grant& grant;
    Caller caller;
    bool fits;
  } cases[] = {
      {remote_grant, {Origin::remote, "https://app.vantle.io/chat", "main", "main"}, true},
      {remote_grant, {Origin::remote, "https://evil.example/app.vantle.io/", "main", "main"}, false},
      {remote_grant, {Origin::remote, "https://app.vantle.io@evil.example/", "main", "main"}, false},
      {remote_grant, {Origin::remote, "http://app.vantle.io/chat", "main", "main"}, false},
      {remote_grant, {Origin::remote, "https://app.vantle.io/chat", "other", "other"}, false},
      {remote_grant, {Origin::local, "https://app.vantle.io/chat", "main", "main"}, false},
      {view_grant, {Origin::local, "wick://localhost/", "other", "panel-left"}, true},
      {view_grant, {Origin::local, "wick://localhost/", "main", "other"}, true},
      {view_grant, {Origin::local, "wick://localhost/", "other", "other"}, false},
      {view_grant, {Origin::remote, "wick://localhost/", "main", "panel-left"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grant_fits(c.grant, c.caller), c.fits)
        << c.caller.url << " " << c.caller.window << "/" << c.caller.webview;
}

}  // namespace
}  // namespace context::capabilities
