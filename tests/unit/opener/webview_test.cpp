// "plugin:shell|open" called by pages in a real web view, through the bridge and the
// compiled-in access list.
#include "bridge/webview_harness.h"
#include "opener/plugin.h"
#include "spy_openers.h"

namespace opener_test {
namespace {

using wick::bridge::harness::BridgeWebview;

// Filled with push_back because a braced list would have to copy the unique_ptr, which cannot be
// copied.
std::vector<std::unique_ptr<wick::Plugin>> opener_plugin() {
  std::vector<std::unique_ptr<wick::Plugin>> plugins;
  plugins.push_back(std::make_unique<opener::OpenerPlugin>());
  return plugins;
}

class OpenFromPage : public ::testing::Test {
 protected:
  // GTK has to be initialised before the first fixture object creates its web view.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  // Declared before the spies, so the web view is created with the ordinary PATH, and that PATH is
  // restored before the web view is destroyed.
  BridgeWebview web{opener_plugin()};
  SpyOpeners spies;
};

TEST_F(OpenFromPage, LocalContentOpensALink) {
  spies.install("xdg-open");
  web.load(web.local_url());
  EXPECT_EQ(web.invoke("plugin:shell|open", {{"path", "https://example.com/x"}}), (nlohmann::json{{"ok", nullptr}}));
  const auto spy = spies.wait_for("xdg-open");
  ASSERT_TRUE(spy);
  EXPECT_EQ(spy->args, std::vector<std::string>{"https://example.com/x"});
}

TEST_F(OpenFromPage, TheHostedPageAndTheProcessCommandsAreRefused) {
  spies.install("xdg-open");
  // The same call that succeeds from local content, so the refusal is due to where the page comes
  // from.
  web.load(web.remote_url());
  EXPECT_EQ(web.invoke("plugin:shell|open", {{"path", "https://example.com/x"}}),
            (nlohmann::json{{"error", "Command plugin:shell|open not allowed by ACL"}}));
  // Back on local content, which may call "open": now the refusal is due to the command.
  web.load(web.local_url());
  for (const std::string command : {"execute", "spawn", "stdin_write", "kill"}) {
    const auto identifier = "plugin:shell|" + command;
    EXPECT_EQ(web.invoke(identifier, {{"program", "xdg-open"}, {"args", {"https://example.com/x"}}}),
              (nlohmann::json{{"error", "Command " + identifier + " not allowed by ACL"}}));
  }
  // The opener was there to be started, so no record means that each call was stopped before it.
  EXPECT_TRUE(spies.recorded().empty());
}

}  // namespace
}  // namespace opener_test
