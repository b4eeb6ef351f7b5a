#include "bridge/builtin_commands.h"
#include "support/package_kind.h"

namespace wick::bridge {

std::vector<Command> app_commands(const App& app) {
  // Answers that never change: read once from the configuration record.
  auto constant = [](std::string name, Json value) {
    return Command{std::move(name), Runs::on_ui_thread,
                   [value = std::move(value)](const Call&) -> support::Result<Payload> { return value; }};
  };
  const auto& config = app.config();
  return {
      constant("name", config.product_name),
      constant("version", config.version),
      constant("identifier", config.identifier),
      constant("wick_version", WICK_VERSION),
      // The package kind from the marker the packaging step writes; null when unknown.
      constant("bundle_type", support::known_package_kind_word(support::installed_package_kind())
                                  .transform([](std::string_view w) { return Json(w); })
                                  .value_or(nullptr)),
      constant("supports_multiple_windows", true),
      // The group's events are a phone's (its back button): a listener here never hears one,
      // so nothing is kept for it.
      {"register_listener", Runs::on_ui_thread,
       +[](const Call& call) -> support::Result<Payload> {
         auto event = call.required<std::string>("event");
         if (!event) return support::error_of(event);
         auto handler = call.channel("handler");
         if (!handler) return support::error_of(handler);
         return nullptr;
       }},
      {"remove_listener", Runs::on_ui_thread,
       +[](const Call& call) -> support::Result<Payload> {
         auto event = call.required<std::string>("event");
         if (!event) return support::error_of(event);
         auto channel_id = call.required<std::uint32_t>("channelId");
         if (!channel_id) return support::error_of(channel_id);
         return nullptr;
       }},
  };
}

}  // namespace wick::bridge
