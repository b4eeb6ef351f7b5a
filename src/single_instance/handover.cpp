#include "single_instance/handover.h"

#include "single_instance/bus.h"
#include "support/utf8.h"

#include <filesystem>
#include <system_error>

namespace single_instance {

std::vector<std::string> launch_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> valid;
  valid.reserve(args.size());
  for (const auto& arg : args) valid.push_back(support::valid_utf8(arg));
  return valid;
}

std::string working_directory() {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  if (error || !g_utf8_validate(cwd.c_str(), static_cast<gssize>(cwd.native().size()), nullptr)) return {};
  return cwd.native();
}

std::string launch_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = g_getenv(name); token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr))
      return token;
  return {};
}

namespace {

// The token is offered on the connection the hand-over follows on, so the owner has it before
// the hand-over, and knows it by the same sender. An owner of a version without the offer
// answers with an error, ignored here: the hand-over goes on as before, with no token.
void offer_activation_token(GDBusConnection* connection, const ServiceNames& names, const std::string& token) {
  if (token.empty()) return;
  const support::GVariantPtr reply(g_dbus_connection_call_sync(
      connection, names.bus_name.c_str(), names.object_path.c_str(), kActivationInterface, kActivationMethod,
      g_variant_new("(s)", token.c_str()), G_VARIANT_TYPE_UNIT, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr));
}

}  // namespace

support::Result<> hand_over(const ServiceNames& names, const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& activation_token) {
  auto connection = connect_session_bus();
  if (!connection) return support::error_of(connection);
  offer_activation_token(connection->get(), names, activation_token);
  std::vector<const gchar*> strv;
  strv.reserve(argv.size());
  for (const auto& arg : argv) strv.push_back(arg.c_str());
  GVariant* args = g_variant_new_strv(strv.data(), static_cast<gssize>(strv.size()));
  support::GErrorPtr error;
  // No time limit of our own: the bus's reply timeout bounds the wait. Never auto-start: a
  // name without an owner must answer as such at once.
  const support::GVariantPtr reply(
      g_dbus_connection_call_sync(connection->get(), names.bus_name.c_str(), names.object_path.c_str(), kInterface,
                                  kMethod, g_variant_new("(@ass)", args, cwd.c_str()), G_VARIANT_TYPE_UNIT,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, support::out(error)));
  g_dbus_connection_close_sync(connection->get(), nullptr, nullptr);
  if (!reply) return support::fail(error->message);
  return {};
}

}  // namespace single_instance
