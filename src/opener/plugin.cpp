#include "opener/plugin.h"

#include "bridge/args.h"
#include "opener/open.h"

#include <fmt/format.h>

namespace wick {

// "with" reads as a program of the table; any other name is an argument error.
template <>
struct JsonDecoder<opener::Opener> {
  static support::Result<opener::Opener> decode(const nlohmann::json& value) {
    auto name = JsonDecoder<std::string>::decode(value);
    if (!name) return std::unexpected(name.error());
    if (auto named = opener::named_opener(*name)) return *named;
    return support::fail(fmt::format("unknown program {}", *name));
  }
};

}  // namespace wick

namespace opener {
namespace {

void open(wick::Request request, wick::Reply reply) {
  wick::Args args(request);
  auto path = args.required<std::string>("path");
  if (!path) return reply.error(path.error().message);
  auto with = args.optional<Opener>("with");
  if (!with) return reply.error(with.error().message);
  if (auto opened = open_link(*path, *with); !opened) return reply.error(opened.error().message);
  reply.ok(nullptr);
}

// Should a grant ever reach a process command, it still runs nothing.
void refuse_process_command(wick::Request request, wick::Reply reply) {
  reply.error(fmt::format("{} is not offered to pages", request.command));
}

}  // namespace

std::vector<wick::Command> OpenerPlugin::commands() {
  std::vector<wick::Command> commands{{"open", true, open}};
  for (const auto* name : {"execute", "spawn", "stdin_write", "kill"})
    commands.push_back({name, false, refuse_process_command});
  return commands;
}

}  // namespace opener
