// The "updater" plugin's set-up: settings from the configuration record, the facts the check
// needs, the AppImage warning; and the app group's bundle_type answer from the marker.
#include "updater/plugin.h"

#include "bridge/builtin_commands.h"
#include "fakes/log_capture.h"
#include "fakes/run_command.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>

using nlohmann::json;

namespace {

// A section that passes every rule of the reader. The tests using it only set the plugin up and
// send nothing to this endpoint.
const json kShipped = {{"active", true},
                       {"dialog", true},
                       {"endpoints", json::array({"https://app.vantle.io/desktop/updater/latest.json"})},
                       {"pubkey", "a2V5"}};

context::GeneratedContext context_with(std::optional<json> section, std::string version = "0.1.2") {
  context::GeneratedContext context;
  context.config.product_name = "Vantle";
  context.config.version = std::move(version);
  context.config.identifier = "io.vantle.test";
  // With no section the record gets no "updater" entry at all, which the plugin sees as a null.
  if (section) context.config.plugins["updater"] = *section;
  return context;
}

// Builds an app with the updater as its plugin and runs the set-up in the constructor. The result
// is stored and not asserted, so tests can look at failures too. Environment variables have to be
// set before a Harness is made, because the set-up reads them.
struct Harness {
  explicit Harness(std::optional<json> section = kShipped, std::string version = "0.1.2")
      : app(context_with(std::move(section), std::move(version)), {"/usr/bin/vantle-desktop"}) {
    auto owned = std::make_unique<updater::UpdaterPlugin>();
    // Taken before the app receives ownership; the pointer is good for as long as the app lives.
    plugin = owned.get();
    app.add_plugin(std::move(owned));
    setup = app.set_up_plugins();
  }
  wick::App app;
  updater::UpdaterPlugin* plugin = nullptr;
  support::Result<> setup;
};

TEST(UpdaterPlugin, SetUpReadsTheSettingsAndFixesTheInstallation) {
  testing_env::ScopedEnv env;
  // A test run started from an AppImage would bring these variables along, and APPIMAGE would then
  // replace the executable as the install target.
  env.set("APPIMAGE", std::nullopt).set("APPDIR", std::nullopt);
  Harness h;
  ASSERT_TRUE(h.setup) << h.setup.error().message;
  EXPECT_EQ(h.plugin->name(), "updater");
  ASSERT_EQ(h.plugin->settings().endpoints.size(), 1u);
  EXPECT_EQ(h.plugin->settings().pubkey, "a2V5");
  EXPECT_EQ(h.plugin->installation().current_version.to_string(), "0.1.2");
  EXPECT_EQ(h.plugin->installation().package_kind, support::PackageKind::deb);
  ASSERT_TRUE(h.plugin->installation().install_target);
  // The target is the running test binary with links resolved, not the program name handed to the
  // app.
  EXPECT_EQ(*h.plugin->installation().install_target, std::filesystem::canonical("/proc/self/exe"));
}

TEST(UpdaterPlugin, ABadSectionFailsStartUpWithItsText) {
  struct Case {
    std::optional<json> section;
    std::string message;
  };
  // The app puts the plugin's name in front of the reader's text. The two spellings of the
  // certificate flag count as one field, so giving both is an error even though their values
  // differ.
  const Case cases[] = {
      {json{{"endpoints", json::array()}}, "plugin updater: missing field `pubkey`"},
      {json{{"pubkey", "k"}, {"endpoints", json::array({"http://app.vantle.io/latest.json"})}},
       "plugin updater: The configured updater endpoint must use a secure protocol like `https`."},
      {json{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-certs", false}},
       "plugin updater: duplicate field `dangerousAcceptInvalidCerts`"},
      {std::nullopt, "plugin updater: invalid type: null, expected struct Config"},
  };
  for (const auto& c : cases) {
    Harness h(c.section);
    ASSERT_FALSE(h.setup);
    EXPECT_EQ(h.setup.error().message, c.message);
  }
}

TEST(UpdaterPlugin, TheCheckBeforeSetUpOrWithoutEndpointsFails) {
  updater::UpdaterPlugin unset;
  // This plugin was never added to an app, so it has no settings to check with.
  EXPECT_EQ(unset.check({}).error().message, "the updater is not set up");
  // Endpoints may be left out at start-up; their absence becomes an error only when a check is
  // asked for.
  Harness h(json{{"pubkey", "k"}});
  ASSERT_TRUE(h.setup);
  EXPECT_EQ(h.plugin->check({}).error().message, "Updater does not have any endpoints set.");
}

TEST(UpdaterPlugin, AppImageVariablesOutsideAnAppImageMountAreWarnedAbout) {
  const std::string warning =
      "warn `APPDIR` or `APPIMAGE` environment variable found but this application was not detected as an "
      "AppImage; this might be a security issue.";
  struct Case {
    std::optional<std::string> appimage, appdir;
    bool warned;
  };
  // Either variable alone is enough for the warning, as the test binary does not run from an
  // AppImage mount.
  const Case cases[] = {
      {std::nullopt, std::nullopt, false},
      {"/home/u/Vantle.AppImage", std::nullopt, true},
      {std::nullopt, "/tmp/.mount_Vantle", true},
  };
  for (const auto& c : cases) {
    // Made anew for each case and before the Harness, so one case's variables do not reach the
    // next.
    testing_env::ScopedEnv env;
    env.set("APPIMAGE", c.appimage).set("APPDIR", c.appdir);
    fakes::LogCapture log;
    Harness h;
    ASSERT_TRUE(h.setup);
    EXPECT_EQ(std::ranges::count(log.lines(), warning), c.warned ? 1 : 0);
    // The warning does not change the target: APPIMAGE is still what would be replaced.
    if (c.appimage) {
      EXPECT_EQ(*h.plugin->installation().install_target, *c.appimage);
    }
  }
}

TEST(UpdaterPlugin, TheWarningLooksAtTheTemporaryDirectoryMount) {
  // The facts are filled in by hand, so this test needs no real mount and no environment.
  updater::ProcessFacts facts;
  facts.appimage = "/home/u/Vantle.AppImage";
  facts.temp_dir = "/var/tmp";
  facts.executable = std::filesystem::path("/var/tmp/.mount_VantleX1/usr/bin/vantle-desktop");
  EXPECT_FALSE(updater::appimage_variables_look_foreign(facts));
  // The same mount name under /tmp no longer counts, since the temporary directory was given as
  // /var/tmp.
  facts.executable = std::filesystem::path("/tmp/.mount_VantleX1/usr/bin/vantle-desktop");
  EXPECT_TRUE(updater::appimage_variables_look_foreign(facts));
  facts.executable = support::fail("no /proc");
  EXPECT_FALSE(updater::appimage_variables_look_foreign(facts));  // unknown path: no line
  // APPIMAGE decides the target by itself, so the failed executable lookup does no harm until the
  // variable is cleared.
  EXPECT_EQ(*updater::install_target(facts), "/home/u/Vantle.AppImage");
  facts.appimage.reset();
  EXPECT_EQ(updater::install_target(facts).error().message, "no /proc");
}

TEST(BundleType, TheAppGroupAnswersFromTheMarker) {
  wick::App app(context_with(kShipped), {"prog"});
  for (const auto& command : wick::bridge::app_commands(app)) {
    // Searches the group by name, so the order of the commands does not matter. The return after
    // the match keeps the failure at the end for the case where the command is absent.
    if (command.name != "bundle_type") continue;
    EXPECT_EQ(fakes::run_command(command, json::object()), (fakes::CommandAnswer{true, "deb"}));
    return;
  }
  ADD_FAILURE() << "no bundle_type command";
}

}  // namespace

namespace {

// The configuration record this build compiled in: its "updater" section reads, names the
// update endpoint on the web origin and carries the VANTLE_UPDATER_PUBKEY and
// VANTLE_UPDATER_ACTIVE build settings.
TEST(GeneratedContext, TheUpdaterSectionReadsWithTheBuildsKey) {
  const auto context = context::make_generated_context();
  const auto section = context.config.plugin_section("updater");
  // The section is dereferenced further down for its size, so it must be present.
  ASSERT_TRUE(section);
  auto settings = updater::read_settings(section);
  ASSERT_TRUE(settings) << settings.error().message;
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].href(), std::string(context::web_origin()) + "/desktop/updater/latest.json");
  EXPECT_EQ(settings->pubkey, VANTLE_TEST_UPDATER_PUBKEY);
  // Checked besides the equality, which would also hold if both sides carried the same shortened
  // key.
  EXPECT_EQ(settings->pubkey.size(), 152u);
  EXPECT_EQ(settings->active, static_cast<bool>(VANTLE_TEST_UPDATER_ACTIVE));
  EXPECT_TRUE(settings->dialog);
  // An https origin ships the four keys alone; a loopback http test origin adds the
  // insecure-transport flag so that its endpoint passes the https rule.
  const bool loopback_http = context::web_origin().starts_with("http://");
  // The exact count also catches a member that was added to the section by accident.
  EXPECT_EQ(section->size(), loopback_http ? 5u : 4u);
  EXPECT_EQ(settings->dangerous_insecure_transport_protocol, loopback_http);
  // The certificate rules stay in force even for a loopback origin, which relaxes the transport
  // rule alone.
  EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
}

}  // namespace
