// The updater's page commands called from pages in a real web view, through the bridge and
// the compiled-in access list: the update endpoint and the package come from a loopback
// HTTPS server, the package is signed by the minisign program, and the installer's
// elevation ends at a pkexec spy on a private PATH that records what it was asked to run.
#include "bridge/webview_harness.h"
#include "signing.h"
#include "support/scoped_env.h"
#include "unit/updater_install/test_packages.h"
#include "updater/plugin.h"

#include <fmt/format.h>
#include <sys/stat.h>

namespace updater_commands_test {
namespace {

using nlohmann::json;
using wick::bridge::harness::BridgeWebview;

// A Debian package, the kind this build installs, of the version the manifest offers; its
// control member is not compressed, so that the package is text the test server can serve.
const std::string kPackage = updater_test::deb_declaring("2.0.0", updater_test::Compression::none);

class UpdaterFromPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  UpdaterFromPage() {
    write_file(spy_dir_.path() / "pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + spied("args").string() +
                                               "\ncp \"$3\" " + spied("package").string() + "\n");
    ::chmod((spy_dir_.path() / "pkexec").c_str(), 0755);
    env_.set("PATH", spy_dir_.path().string() + ":" + std::getenv("PATH")).set("APPIMAGE", std::nullopt);
  }

  std::vector<std::unique_ptr<wick::Plugin>> plugins() {
    auto plugin = std::make_unique<updater::UpdaterPlugin>();
    context::GeneratedContext context = wick::bridge::harness::test_context();
    context.config.plugins["updater"] = {{"endpoints", {server_.url("/latest.json")}},
                                         {"pubkey", key_.public_key_text()}};
    wick::App configured(std::move(context), {"program"});
    EXPECT_TRUE(plugin->setup(configured));
    std::vector<std::unique_ptr<wick::Plugin>> list;
    list.push_back(std::move(plugin));
    return list;
  }

  std::filesystem::path spied(const std::string& name) const { return spy_dir_.path() / ("spied-" + name); }

  // Calls a downloading command with a progress channel: {"result": {"ok"|"error": ...},
  // "events": [...], "texts": [...]} with the channel's messages in index order, as values and
  // as the page's JSON text of them (which keeps their member order).
  json with_progress(const std::string& command, json args) {
    return web_.run(R"(
      const internals = window.__WICK_INTERNALS__
      const events = []
      const id = internals.transformCallback(({ message, index }) => { events[index] = message })
      const args = )" +
                    args.dump() + R"(
      args.onEvent = `__CHANNEL__:${id}`
      let result
      try { result = { ok: await internals.invoke(')" +
                    command + R"(', args) } } catch (e) { result = { error: e } }
      const finished = () => events.length > 0 && events[events.length - 1].event === 'Finished'
      for (let i = 0; i < 100 && 'ok' in result && !finished(); ++i) await new Promise((r) => setTimeout(r, 20))
      return JSON.stringify({ result, events, texts: events.map((e) => JSON.stringify(e)) }))");
  }

  // The package is no text: the test server sends it from a file.
  static std::filesystem::path package_file(const loopback::TempDir& dir) {
    const auto file = dir.path() / "package.deb";
    write_file(file, kPackage);
    return file;
  }

  const SigningKey key_;
  loopback::TempDir package_dir_;
  loopback::HttpsServer package_server_{json{{"/pkg", {{"body_file", package_file(package_dir_).string()}}}}};
  const json manifest_ = {{"version", "2.0.0"},
                          {"notes", "fixes"},
                          {"pub_date", "2024-05-01T12:30:00.250+02:00"},
                          {"url", package_server_.url("/pkg")},
                          {"signature", key_.sign(kPackage)}};
  loopback::HttpsServer server_{json{{"/latest.json", {{"json", manifest_}}}}};
  loopback::TempDir spy_dir_;
  testing_env::ScopedEnv env_;
  BridgeWebview web_{plugins()};
};

TEST_F(UpdaterFromPage, CheckDownloadInstall) {
  web_.load(web_.local_url());

  // Members reach the page in their documented order.
  EXPECT_EQ(
      web_.run("return JSON.stringify(Object.keys(await window.__WICK_INTERNALS__.invoke('plugin:updater|check')))"),
      (json{"currentVersion", "version", "date", "body", "rawJson", "rid"}));
  const auto checked = web_.invoke("plugin:updater|check");
  ASSERT_TRUE(checked.contains("ok")) << checked.dump();
  auto metadata = checked["ok"];
  ASSERT_TRUE(metadata["rid"].is_number_unsigned()) << metadata.dump();
  const auto update_rid = metadata["rid"].get<std::uint32_t>();
  metadata.erase("rid");
  EXPECT_EQ(metadata, (json{{"currentVersion", "1.2.3"},
                            {"version", "2.0.0"},
                            {"date", "2024-05-01T12:30:00.25+02:00"},
                            {"body", "fixes"},
                            {"rawJson", manifest_}}));

  const auto downloaded = with_progress("plugin:updater|download", {{"rid", update_rid}});
  ASSERT_TRUE(downloaded["result"].contains("ok")) << downloaded.dump();
  const auto bytes_rid = downloaded["result"]["ok"].get<std::uint32_t>();
  const auto& events = downloaded["events"];
  ASSERT_GE(events.size(), 3u) << events.dump();
  EXPECT_EQ(downloaded["texts"].front(),
            fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", kPackage.size()));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::size_t total = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    total += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, kPackage.size());

  // Ids name one kind each.
  const auto invalid = [](std::uint32_t rid) {
    return json{{"error", fmt::format("The resource id {} is invalid.", rid)}};
  };
  EXPECT_EQ(with_progress("plugin:updater|download", {{"rid", bytes_rid}})["result"], invalid(bytes_rid));
  EXPECT_EQ(web_.invoke("plugin:updater|install", {{"updateRid", bytes_rid}, {"bytesRid", bytes_rid}}),
            invalid(bytes_rid));

  EXPECT_EQ(web_.invoke("plugin:updater|install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}}),
            (json{{"ok", nullptr}}));
  const auto args = read_file(spied("args"));
  EXPECT_TRUE(args.starts_with("dpkg\n-i\n")) << args;
  EXPECT_TRUE(args.ends_with("/package.deb\n")) << args;
  EXPECT_EQ(read_file(spied("package")), kPackage);
  // The package is gone once installed; the pending update stays.
  EXPECT_EQ(web_.invoke("plugin:updater|install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}}),
            invalid(bytes_rid));

  std::filesystem::remove(spied("package"));
  const auto both = with_progress("plugin:updater|download_and_install", {{"rid", update_rid}});
  EXPECT_EQ(both["result"], (json{{"ok", nullptr}})) << both.dump();
  EXPECT_EQ(both["events"].back(), (json{{"event", "Finished"}}));
  EXPECT_EQ(read_file(spied("package")), kPackage);
}

TEST_F(UpdaterFromPage, ArgumentsAreCheckedBeforeAnyRequest) {
  web_.load(web_.local_url());
  struct Case {
    json args;
    std::string error;
  };
  const std::vector<Case> cases{
      {{{"headers", json::array({json::array({"Bad Name", "x"})})}}, "invalid HTTP header name"},
      {{{"headers", json::array({json::array({"X-Ok", "a\nb"})})}}, "failed to parse header value"},
      {{{"headers", json::array({json::array({"X-Ok"})})}},
       "invalid args `headers` for command `check`: invalid length 1, expected a tuple of size 2"},
      {{{"proxy", "not a url"}}, "relative URL without a base"},
      {{{"timeout", -1}}, "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(web_.invoke("plugin:updater|check", c.args), (json{{"error", c.error}}));
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterFromPage, TheHostedPageIsRefused) {
  web_.load(web_.remote_url());
  for (const std::string command : {"check", "download", "install", "download_and_install"}) {
    const auto identifier = "plugin:updater|" + command;
    EXPECT_EQ(web_.invoke(identifier, {{"rid", 1}, {"updateRid", 1}, {"bytesRid", 1}}),
              (json{{"error", "Command " + identifier + " not allowed by ACL"}}));
  }
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace updater_commands_test
