// Deep-link translation: what each link asks of the main window, and what is logged.
#include "app.h"
#include "context/context.h"
#include "deep_link/plugin.h"
#include "fakes/fake_window.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ranges>

namespace {

// The configuration names the main window; the fake stands in for it.
context::GeneratedContext context_with_main_window() {
  context::GeneratedContext context;
  context.config.windows.push_back({.label = "main"});
  return context;
}

// Written without a slash at its end: the expected addresses append paths that bring their own.
const std::string O(context::web_origin());

// One link and its whole effect. A row with no navigation still expects a log line, so a link that
// is refused silently fails the test.
struct Case {
  std::string link;
  std::string navigation;  // empty: no navigation
  std::string log;         // the one line logged
};

class NavigateTest : public testing::TestWithParam<Case> {};

TEST_P(NavigateTest, NavigatesAndLogs) {
  const auto& c = GetParam();
  // Has to exist before the call, or the line logged by it would be missed.
  fakes::LogCapture log;
  fakes::FakeWindow window;
  vantle::navigate_to_deep_link(window, c.link);
  // The whole call list is compared, so a link that is refused may not touch the window in any
  // way, and an accepted one may only navigate it.
  if (c.navigation.empty()) {
    EXPECT_TRUE(window.calls().empty());
  } else {
    EXPECT_EQ(window.calls(), std::vector<std::string>{"navigate " + c.navigation});
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{c.log});
}

// Builds the row for an accepted link, where the same address is both navigated to and logged:
// path "/p" expects "navigate " and "info navigating to deep link: ", each followed by the origin
// and "/p".
Case navigates(std::string link, std::string path) {
  return {link, O + path, "info navigating to deep link: " + O + path};
}

INSTANTIATE_TEST_SUITE_P(Links, NavigateTest,
                         testing::Values(navigates("vantle://chat/c/42?ref=mail#top", "/c/42?ref=mail"),
                                         navigates("vantle://open/settings/profile", "/settings/profile"),
                                         navigates("vantle:///inbox", "/inbox"), navigates("vantle:/inbox", "/inbox"),
                                         navigates("vantle://open", "/"), navigates("vantle://open?tab=2", "/?tab=2"),
                                         navigates("vantle://x/p?", "/p?"), navigates("vantle://x/a/../b", "/b"),
                                         navigates("vantle://x/a b", "/a%20b"),
                                         navigates("vantle://x//twice", "//twice"), navigates("VANTLE://x/p", "/p"),
                                         navigates("vantle://x#a", "/"), navigates("vantle://user:pw@x:99/p", "/p"),
                                         Case{"vantle:settings", "",
                                              "warn constructed invalid navigation URL: " + O + "settings"},
                                         Case{"other://x/p", "", "warn ignoring non-vantle deep link: other://x/p"},
                                         Case{"not a link", "", "warn ignoring malformed deep link: not a link"}),
                         [](const auto& instance) {
                           // GoogleTest allows only letters, digits and underscores here and needs
                           // unique names. Different links can turn into the same text once their
                           // punctuation is replaced, so the index is added: "not a link" becomes
                           // "not_a_link_15".
                           std::string name;
                           for (char c : instance.param.link)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name + "_" + std::to_string(instance.index);
                         });

// The payload is the raw text of the event, so rows can also hold text that is not JSON. An empty
// call list means that the window is left alone.
struct EventCase {
  std::string name;
  std::string payload;
  std::vector<std::string> calls;
};

class LinkEventTest : public testing::TestWithParam<EventCase> {};

TEST_P(LinkEventTest, NavigatesToFirstLinkOnly) {
  wick::App app(context_with_main_window(), {});
  auto window = std::make_shared<fakes::FakeWindow>();
  app.add_window(window);
  vantle::on_deep_link_event(app, wick::Event{"deep-link://new-url", GetParam().payload, 0});
  EXPECT_EQ(window->calls(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, LinkEventTest,
    testing::Values(EventCase{"one", R"(["vantle://x/p"])", {"navigate " + O + "/p"}},
                    EventCase{"several", R"(["vantle://x/a","vantle://x/b"])", {"navigate " + O + "/a"}},
                    EventCase{"empty", "[]", {}},
                    EventCase{"one_invalid_spoils_all", R"(["vantle://x/a","not a url"])", {}},
                    EventCase{"not_an_array", R"("vantle://x/a")", {}}, EventCase{"not_json", "vantle://x/a", {}}),
    [](const auto& instance) { return instance.param.name; });

// A window is present but carries another label, so this shows that the link is not handed to
// whichever window happens to exist.
TEST(LinkEvent, WithoutMainWindowIsIgnored) {
  wick::App app(context_with_main_window(), {});
  auto other = std::make_shared<fakes::FakeWindow>("other");
  app.add_window(other);
  vantle::on_deep_link_event(app, wick::Event{"deep-link://new-url", R"(["vantle://x/p"])", 0});
  EXPECT_TRUE(other->calls().empty());
}

// Repeated events are not merged: the handler has no memory of the last link, and a user who opens
// the same link again gets a fresh load. The calls are checked straight after emitting, so
// delivery has to happen within emit.
TEST(LinkEvent, SameLinkTwiceNavigatesTwice) {
  wick::App app(context_with_main_window(), {});
  auto window = std::make_shared<fakes::FakeWindow>();
  app.add_window(window);
  app.events().listen("deep-link://new-url", {}, [&app](const wick::Event& e) { vantle::on_deep_link_event(app, e); });
  app.events().emit("deep-link://new-url", nlohmann::json::array({"vantle://x/p"}));
  app.events().emit("deep-link://new-url", nlohmann::json::array({"vantle://x/p"}));
  EXPECT_EQ(window->calls(), (std::vector<std::string>{"navigate " + O + "/p", "navigate " + O + "/p"}));
}

}  // namespace

namespace {

// The running app's side of later launches: the set-up hook, the link listener the program
// installs before its loop, the deep-link plugin with the `vantle` scheme, and a fake main
// window. The hook runs once per process.
TEST(HandOver, EachLinkLoadsOnceWhicheverRoadsItTakes) {
  context::GeneratedContext context = context_with_main_window();
  context.config.plugins["deep-link"] = nlohmann::json::parse(R"({"desktop": {"schemes": ["vantle"]}})");
  wick::App app(std::move(context), {"/usr/bin/vantle-desktop"});
  auto window = std::make_shared<fakes::FakeWindow>();
  app.add_window(window);
  ASSERT_TRUE(vantle::setup(app));  // before the plugin, so no scheme is registered with the desktop
  app.events().listen("deep-link://new-url", {}, [&app](const wick::Event& e) { vantle::on_deep_link_event(app, e); });
  app.add_plugin(std::make_unique<deep_link::DeepLinkPlugin>());
  ASSERT_TRUE(app.set_up_plugins());

  const std::string program = "/usr/bin/vantle-desktop";
  // The rows share one app and one window, so their order counts: the second row repeats the first
  // to show that a link already loaded is not held back later, while the two roads within one
  // launch still give a single navigation.
  const struct {
    std::vector<std::string> argv;
    std::vector<std::string> navigations;
  } cases[] = {
      {{program, "vantle://x/both"}, {"navigate " + O + "/both"}},            // the event and the direct step
      {{program, "vantle://x/both"}, {"navigate " + O + "/both"}},            // the same link again loads again
      {{program, "--flag", "vantle://x/flag"}, {"navigate " + O + "/flag"}},  // the direct step alone
      {{program, "VANTLE://x/upper"}, {"navigate " + O + "/upper"}},          // the event alone
      {{program, "vantle://x/a", "vantle://x/b"}, {"navigate " + O + "/a"}},  // the first of several
      {{program}, {}},
  };
  for (const auto& c : cases) {
    // The fake window keeps its calls across rows, so only those past this count belong to the
    // current launch.
    const auto before = window->calls().size();
    vantle::on_second_instance(app, c.argv, "/");
    // Only navigations are compared; anything else a second launch asks of the window is not
    // judged here.
    std::vector<std::string> navigations;
    for (const auto& call : window->calls() | std::views::drop(before))
      if (call.starts_with("navigate ")) navigations.push_back(call);
    EXPECT_EQ(navigations, c.navigations) << c.argv.back();
  }
}

}  // namespace
