#pragma once
// The capability set: which page may call which command through the page bridge.
//
// The tables are resolved from the permission manifests and the application's capability
// file (both JSON, next to this header) when the program is built, and compiled in as
// constant data, so they need no lock and cannot change at run time.
#include <optional>
#include <span>
#include <string_view>

namespace context::capabilities {

// Where a page comes from: the application's own local content, or anywhere else.
enum class Origin { local, remote };

// One permission's grant of one command.
struct Grant {
  Origin origin = Origin::local;
  // For a remote grant: a glob pattern over the calling page's URL, whose scheme, authority
  // and remainder are matched separately. Unused for local grants.
  std::string_view remote_url;
  std::span<const std::string_view> windows;   // glob patterns over window labels
  std::span<const std::string_view> webviews;  // glob patterns over web-view labels
};

// A command identifier ("plugin:window|set_focus") and its grants, in resolution order.
struct CommandGrants {
  std::string_view command;
  std::span<const Grant> grants;
};

// "allow-<command>" or "deny-<command>" of one group.
struct Permission {
  std::string_view identifier;
  std::span<const std::string_view> allow;  // command names
  std::span<const std::string_view> deny;
};

struct PermissionSet {
  std::string_view identifier;
  std::string_view description;
  std::span<const std::string_view> permissions;  // in their listed order
};

// Everything that exists for one command group, granted or not.
struct Manifest {
  std::string_view group;  // "core:window", "updater", ...
  PermissionSet default_set;
  std::span<const Permission> permissions;  // sorted by identifier
};

// The page making a call, as the bridge knows it.
struct Caller {
  Origin origin = Origin::remote;
  std::string_view url;  // the calling page's URL; matched against remote grants
  std::string_view window;
  std::string_view webview;
};

// Whole tables, sorted by command identifier / group name.
std::span<const CommandGrants> grant_table();
std::span<const CommandGrants> denial_table();
std::span<const Manifest> manifests();

// The grants (or denials) of a command identifier, or nothing when it has none.
std::optional<std::span<const Grant>> lookup_grants(std::string_view command);
std::optional<std::span<const Grant>> lookup_denials(std::string_view command);
const Manifest* lookup_manifest(std::string_view group);

// A grant fits when its origin fits the caller (a remote grant also needs its URL pattern
// to match the caller's URL) and one of its web-view patterns matches the caller's web
// view or one of its window patterns matches the caller's window.
bool grant_fits(const Grant& grant, const Caller& caller);

// The bridge's question: a denied command is refused outright; otherwise at least one of
// the command's grants has to fit.
bool is_allowed(std::string_view command, const Caller& caller);

}  // namespace context::capabilities
