// Run while building: fails when the capability set grants a command that neither a plugin
// of the application nor a built-in group of the bridge registers, so the permission files
// cannot promise pages a command that does not exist.
#include "app.h"
#include "bridge/builtin_commands.h"
#include "context/capabilities/capabilities.h"

#include <fmt/format.h>
#include <cstdio>
#include <set>
#include <string>

int main() {
  wick::App app(context::make_generated_context(), {});
  std::set<std::string, std::less<>> registered;
  auto add = [&registered](std::string_view group, const std::vector<wick::Command>& commands) {
    for (const auto& command : commands) registered.insert(fmt::format("plugin:{}|{}", group, command.name));
  };
  const wick::bridge::EvalInPage no_pages = [](const std::string&, const std::string&) {};
  for (const auto& group :
       wick::bridge::builtin_groups(app, no_pages, std::make_shared<wick::bridge::SharedResources>()))
    add(group.name, group.commands);
  for (auto& plugin : vantle::make_app_parts().plugins) add(plugin->name(), plugin->commands());

  int missing = 0;
  for (const auto& entry : context::capabilities::grant_table()) {
    if (registered.contains(entry.command)) continue;
    std::fprintf(stderr, "the capability set grants %.*s, which nothing registers\n",
                 static_cast<int>(entry.command.size()), entry.command.data());
    ++missing;
  }
  return missing == 0 ? 0 : 1;
}
