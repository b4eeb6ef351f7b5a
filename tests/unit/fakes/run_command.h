#pragma once
// Runs a plugin's command the way the bridge does, without the change of thread, and gives
// its answer as {ok, value}: the value for the page, or the error text.
#include "shell/command.h"
#include "shell/plugin.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fakes {

using CommandAnswer = std::pair<bool, nlohmann::json>;

inline CommandAnswer run_command(const wick::Command& command, nlohmann::json args,
                                 std::shared_ptr<wick::ResourceTable> resources = nullptr,
                                 wick::Caller caller = {"main", "main"}) {
  auto answer = command.run(
      wick::Call(wick::Request{command.name, std::move(args), {}, std::move(caller), nullptr, std::move(resources)}));
  if (!answer) return {false, answer.error().message};
  return {true, nlohmann::json(std::get<wick::Json>(*answer))};
}

// The plugin's command `name`, which must run where `runs` says when that is given.
inline CommandAnswer run_command(wick::Plugin& plugin, const std::string& name, std::optional<wick::Runs> runs,
                                 nlohmann::json args, std::shared_ptr<wick::ResourceTable> resources = nullptr) {
  for (const auto& command : plugin.commands()) {
    if (command.name != name) continue;
    if (runs) {
      EXPECT_EQ(command.runs, *runs) << name;
    }
    return run_command(command, std::move(args), std::move(resources));
  }
  ADD_FAILURE() << "no command " << name;
  return {false, "no such command"};
}

}  // namespace fakes
