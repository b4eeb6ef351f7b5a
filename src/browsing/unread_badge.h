#pragma once
// Shows the unread count the web app puts in front of its page title ("(3) Vantle") on the
// app's launcher icon, through the LauncherEntry signal that docks and desktop panels read
// on the session bus. The window's own title is left alone. UI thread only.
#include "shell/view_handler.h"
#include "support/gobject_ptr.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace browsing {

class UnreadBadge : public std::enable_shared_from_this<UnreadBadge> {
 public:
  // `desktop_entry` names the app's desktop entry, which the launcher icon belongs to.
  explicit UnreadBadge(const std::string& desktop_entry);

  // The observer of a view whose page title carries the count.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  // Shows `count` on the launcher; nothing (or 0) clears it.
  void publish(std::optional<std::uint32_t> count);

 private:
  // Shows the count wanted now, unless the launcher shows it already.
  void update();

  std::string app_uri_;
  support::GRef<GDBusConnection> bus_;   // once the connection is made
  bool connecting_ = false;              // asked for the connection
  std::optional<std::uint32_t> wanted_;  // what the page's title says
  std::optional<std::uint32_t> shown_;   // what the launcher shows now
};

}  // namespace browsing
