#pragma once
// Where every call from either transport goes: invoke-key check, local or remote origin,
// the access check, then the command of the plugin (or built-in group) it names.
#include "bridge/channels.h"
#include "bridge/invoke.h"
#include "bridge/page.h"
#include "context/capabilities/capabilities.h"
#include "shell/app.h"
#include "shell/command.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wick::bridge {

// Whether the capability set lets `caller` use `command`.
using AccessCheck = std::function<bool(std::string_view command, const context::capabilities::Caller& caller)>;

struct CommandGroup {
  std::string name;
  std::vector<Command> commands;
};

class Dispatcher {
 public:
  struct Settings {
    std::string invoke_key;
    std::set<std::string, std::less<>> custom_schemes;  // pages on these count as local
    AccessCheck access;
  };

  // `builtins` are served before the application's plugins of the same name.
  Dispatcher(App& app, Settings settings, std::vector<CommandGroup> builtins,
             std::shared_ptr<ChannelData> channel_data);

  // UI thread. Answers through `respond` exactly once, except a call with a wrong invoke
  // key, which gets no answer at all.
  void dispatch(InvokeRequest request, const std::shared_ptr<Page>& page, Responder respond);

 private:
  std::shared_ptr<const Command> find(std::string_view plugin, std::string_view command);

  App& app_;
  Settings settings_;
  std::shared_ptr<ChannelData> channel_data_;
  std::vector<CommandGroup> builtins_;
  // plugin name -> command name -> command; the application's plugins are read in on the
  // first call, when they are all registered.
  std::map<std::string, std::map<std::string, std::shared_ptr<const Command>, std::less<>>, std::less<>> routes_;
  bool plugins_read_ = false;
};

}  // namespace wick::bridge
