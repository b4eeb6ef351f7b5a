#pragma once
// The "event" plugin: page scripts listen to, stop listening to and emit events through
// these commands, and the core delivers events into pages through the delivery script.
// The commands run on a worker, so a page's emit runs the core listeners it reaches there.
#include "bridge/page.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/events.h"

#include <string_view>
#include <vector>

namespace wick::bridge {

// The script that hands one emit to the page's delivery function.
std::string event_delivery_script(std::string_view name, const std::string& payload,
                                  const std::vector<std::uint32_t>& ids);

std::vector<Command> event_commands(App& app, const EvalInPage& eval_in_page);

}  // namespace wick::bridge
