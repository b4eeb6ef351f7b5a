#pragma once
// The shell's built-in command groups that the bridge serves itself: "app", "path",
// "resources", "window", "webview", "image", "menu" and "tray" (the "event" group is in
// event_commands.h, channel fetch in channels.h).
#include "bridge/dispatcher.h"
#include "bridge/page.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/resource_table.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wick::bridge {

// The tables a page's resource-close call searches after its own web view's table.
class SharedResources {
 public:
  // The table of a window (created on first use) and the application's table.
  std::shared_ptr<ResourceTable> window(std::string_view window_label);
  const std::shared_ptr<ResourceTable>& app() const { return app_; }
  // Closes `rid` in the window's table, else in the application's; false when neither has it.
  bool close(std::string_view window_label, std::uint32_t rid);
  void clear();

 private:
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> windows_;
  std::shared_ptr<ResourceTable> app_ = std::make_shared<ResourceTable>();
};

// Every built-in group, as the bridge serves them.
std::vector<CommandGroup> builtin_groups(App& app, const EvalInPage& eval_in_page,
                                         const std::shared_ptr<SharedResources>& shared);

std::vector<Command> app_commands(const App& app);
std::vector<Command> path_commands(std::string app_identifier);
std::vector<Command> resources_commands(const std::shared_ptr<SharedResources>& shared);
std::vector<Command> window_commands(const App& app);
std::vector<Command> webview_commands(const App& app);
std::vector<Command> image_commands();
std::vector<Command> menu_commands(const App& app);
std::vector<Command> tray_commands(App& app);

}  // namespace wick::bridge
