#include "opener/plugin.h"

#include "opener/open.h"
#include "shell/command.h"

#include <fmt/format.h>

namespace wick {

// "with" reads as a program of the table; any other name is an argument error.
template <>
struct JsonDecoder<opener::Opener> {
  static support::Result<opener::Opener> decode(const nlohmann::json& value) {
    auto name = JsonDecoder<std::string>::decode(value);
    if (!name) return support::error_of(name);
    if (auto named = opener::named_opener(*name)) return *named;
    return support::fail(fmt::format("unknown program {}", *name));
  }
};

}  // namespace wick

namespace opener {
namespace {

support::Result<wick::Payload> open(const wick::Call& call) {
  auto path = call.required<std::string>("path");
  if (!path) return support::error_of(path);
  auto with = call.optional<Opener>("with");
  if (!with) return support::error_of(with);
  if (auto opened = open_link(*path, *with); !opened) return support::error_of(opened);
  return nullptr;
}

// Should a grant ever reach a process command, it still runs nothing.
support::Result<wick::Payload> refuse_process_command(const wick::Call& call) {
  return support::fail(fmt::format("{} is not offered to pages", call.command()));
}

}  // namespace

std::vector<wick::Command> OpenerPlugin::commands() {
  std::vector<wick::Command> commands{{"open", wick::Runs::on_worker, open}};
  for (const auto* name : {"execute", "spawn", "stdin_write", "kill"})
    commands.push_back({name, wick::Runs::on_ui_thread, refuse_process_command});
  return commands;
}

}  // namespace opener
