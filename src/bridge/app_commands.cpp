#include "bridge/builtin_commands.h"

namespace wick::bridge {

std::vector<Command> app_commands(const App& app) {
  // Answers that never change: read once from the configuration record.
  auto constant = [](std::string name, nlohmann::json value) {
    return Command{std::move(name), false, [value = std::move(value)](Request, Reply reply) { reply.ok(value); }};
  };
  const auto& config = app.config();
  return {
      constant("name", config.product_name),
      constant("version", config.version),
      constant("identifier", config.identifier),
      constant("wick_version", WICK_VERSION),
      // The package kind is only known to a packaged build; this one does not record it.
      constant("bundle_type", nullptr),
      constant("supports_multiple_windows", true),
  };
}

}  // namespace wick::bridge
