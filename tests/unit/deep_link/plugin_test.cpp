/*
 * Drives the deep link plugin inside an app and checks which links it stores, when it announces
 * them and how its commands answer. A link enters as a launch argument, is matched against the
 * configured schemes, becomes the current link and goes out as an event whose payload is a JSON
 * array. Harness wires this up and records the events under a lock, since launches may come from
 * several threads. The tests that register schemes run in a temporary home.
 */
#include "deep_link/plugin.h"
#include "deep_link/desktop_entry.h"
#include "support/xdg.h"

#include "fakes/fake_window.h"
#include "fakes/log_capture.h"
#include "fakes/run_command.h"
#include "home_fixture.h"

#include <future>

namespace {

using Args = std::vector<std::string>;
using Links = std::optional<std::vector<std::string>>;

// Without a section the plugin's key is left out altogether, which differs from a section that is
// present but malformed.
context::GeneratedContext context_with(std::optional<nlohmann::json> deep_link_section) {
  context::GeneratedContext context;
  context.config.product_name = "Vantle";
  context.config.identifier = "io.vantle.test";
  if (deep_link_section) context.config.plugins["deep-link"] = *deep_link_section;
  return context;
}

nlohmann::json vantle_section() { return nlohmann::json::parse(R"({"desktop": {"schemes": ["vantle"]}})"); }

// An app with the plugin set up and a core listener recording every "deep-link://new-url".
struct Harness {
  explicit Harness(Args args = {"/usr/bin/vantle-desktop"}, std::optional<nlohmann::json> section = vantle_section())
      : app(context_with(std::move(section)), std::move(args)) {
    // The listener is added before set-up, so an event sent too early, during set-up, would be
    // recorded and noticed.
    app.events().listen(std::string(deep_link::kNewUrlEvent), {}, [this](const wick::Event& e) {
      std::lock_guard guard(lock);
      events.push_back(e.payload);
    });
    auto owned = std::make_unique<deep_link::DeepLinkPlugin>();
    // The app takes ownership in the next step; this pointer stays for direct calls and is valid
    // as long as the app keeps the plugin.
    plugin = owned.get();
    app.add_plugin(std::move(owned));
    // The result is kept rather than asserted, so a test can expect set-up to fail.
    setup = app.set_up_plugins();
  }

  // Returns a copy made under the lock, so the caller can compare it while other threads still add
  // events.
  std::vector<std::string> emitted() {
    std::lock_guard guard(lock);
    return events;
  }

  // Runs a page command as the bridge would: {ok, value}.
  fakes::CommandAnswer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return fakes::run_command(*plugin, command, wick::Runs::on_worker, std::move(args));
  }

  wick::App app;
  deep_link::DeepLinkPlugin* plugin = nullptr;
  support::Result<> setup;
  std::mutex lock;
  std::vector<std::string> events;
};

TEST(LaunchArguments, OnlyASingleLinkInAConfiguredSchemeIsAccepted) {
  struct Case {
    Args args;
    Links stored;
  };
  // Accepted links are stored in normalised form: the scheme becomes lower case and "a/../p"
  // shrinks to "p". The link must be the only argument after the program name, and vantlex shows
  // that the scheme has to match as a whole, not as a prefix.
  const Case cases[] = {
      {{"prog", "vantle://x/p"}, std::vector<std::string>{"vantle://x/p"}},
      {{"prog", "VANTLE://x/a/../p"}, std::vector<std::string>{"vantle://x/p"}},
      {{"prog", "vantle:/inbox?q"}, std::vector<std::string>{"vantle:/inbox?q"}},
      {{"prog"}, std::nullopt},
      {{"prog", "--flag", "vantle://x/p"}, std::nullopt},
      {{"prog", "vantle://x/p", "other"}, std::nullopt},
      {{"prog", "other://x/p"}, std::nullopt},
      {{"prog", "vantlex://x/p"}, std::nullopt},
      {{"prog", "not a link"}, std::nullopt},
      {{"prog", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A new harness for each case, so a link stored by one cannot pass for the result of the next.
    Harness h;
    h.plugin->handle_launch_arguments(c.args);
    EXPECT_EQ(h.plugin->current_links(), c.stored) << c.args.back();
    std::vector<std::string> expected_events;
    if (c.stored) expected_events.push_back(nlohmann::json(*c.stored).dump());
    EXPECT_EQ(h.emitted(), expected_events) << c.args.back();
  }
}

// Announced during set-up, the link would reach no window: it waits for the first one, whose
// first page it then becomes, and is announced once.
TEST(LaunchArguments, TheProgramsOwnLinkIsRecordedAtSetUpAndAnnouncedAtTheFirstWindowOnly) {
  Harness h({"/usr/bin/vantle-desktop", "vantle://chat/c/42"});
  ASSERT_TRUE(h.setup);
  EXPECT_EQ(h.plugin->current_links(), (std::vector<std::string>{"vantle://chat/c/42"}));
  EXPECT_TRUE(h.emitted().empty());
  // The second window shows that the waiting link is not announced again.
  for (const auto* label : {"main", "popup"})
    h.plugin->on_window_ready(h.app, std::make_shared<fakes::FakeWindow>(label));
  EXPECT_EQ(h.emitted(), (std::vector<std::string>{R"(["vantle://chat/c/42"])"}));
  EXPECT_EQ(h.call("get_current"), std::pair(true, nlohmann::json::array({"vantle://chat/c/42"})));
}

// Only one event is expected in total. Announcing the program's own link as well, once the window
// appears, would leave listeners with a link older than the one current_links() returns.
TEST(LaunchArguments, ALaterLinkBeforeTheFirstWindowSupersedesTheProgramsOwn) {
  Harness h({"/usr/bin/vantle-desktop", "vantle://x/own"});
  h.plugin->handle_launch_arguments({"prog", "vantle://x/later"});
  h.plugin->on_window_ready(h.app, std::make_shared<fakes::FakeWindow>());
  EXPECT_EQ(h.emitted(), (std::vector<std::string>{R"(["vantle://x/later"])"}));
  EXPECT_EQ(h.plugin->current_links(), (std::vector<std::string>{"vantle://x/later"}));
}

// Set-up still succeeds here: a missing section means no schemes, so no link can match.
TEST(LaunchArguments, WithoutConfigurationNothingIsAccepted) {
  Harness h({"/usr/bin/vantle-desktop", "vantle://x/p"}, std::nullopt);
  ASSERT_TRUE(h.setup);
  h.plugin->handle_launch_arguments({"prog", "vantle://x/q"});
  EXPECT_EQ(h.plugin->current_links(), std::nullopt);
  EXPECT_TRUE(h.emitted().empty());
}

TEST(LaunchArguments, BeforeSetUpNothingIsAccepted) {
  deep_link::DeepLinkPlugin plugin;
  plugin.handle_launch_arguments({"prog", "vantle://x/p"});
  EXPECT_EQ(plugin.current_links(), std::nullopt);
}

TEST(LaunchArguments, AMalformedSectionFailsSetUp) {
  Harness h({"prog"}, nlohmann::json::parse(R"({"desktop": {"schemes": "vantle"}})"));
  EXPECT_FALSE(h.setup);
}

// A new link replaces the stored one instead of joining it, and asking for it does not use it up.
// Both links are still announced, hence two events for one stored link.
TEST(GetCurrent, AnswersNullThenOnlyTheLatestLink) {
  Harness h;
  EXPECT_EQ(h.call("get_current"), std::pair(true, nlohmann::json(nullptr)));
  h.plugin->handle_launch_arguments({"prog", "vantle://x/first"});
  h.plugin->handle_launch_arguments({"prog", "vantle://x/second"});
  EXPECT_EQ(h.call("get_current"), std::pair(true, nlohmann::json::array({"vantle://x/second"})));
  EXPECT_EQ(h.emitted().size(), 2u);
}

// The threads race, so the winner is unknown and only the last event is compared with the stored
// link. Without a common order one thread could store 3, another store and announce 5, and the
// first then announce 3, leaving listeners at 3 while 5 is stored.
TEST(LaunchArguments, ListenersSeeLinksInTheOrderTheyWereStored) {
  Harness h;
  std::vector<std::thread> launches;
  for (int i = 0; i < 8; ++i)
    launches.emplace_back([&h, i] { h.plugin->handle_launch_arguments({"prog", "vantle://x/" + std::to_string(i)}); });
  for (auto& t : launches) t.join();
  // Links are announced in the order they were stored, so the last event is the stored link.
  ASSERT_EQ(h.emitted().size(), 8u);
  EXPECT_EQ(h.emitted().back(), nlohmann::json(*h.plugin->current_links()).dump());
}

TEST(LaunchArguments, AListenerMayCallBackIntoThePlugin) {
  // Shared with the launching thread, which a deadlock would leave blocked for good.
  struct State {
    Harness h;
    std::vector<Links> seen;  // what the listener read, one per event
    std::promise<void> done;
  };
  auto state = std::make_shared<State>();
  // The listener captures a raw pointer because the state owns the app that holds the listener; a
  // shared pointer would form a cycle and the state would never be freed. The payload check lets
  // only the first event launch another link, which ends the recursion.
  state->h.app.events().listen(std::string(deep_link::kNewUrlEvent), {}, [s = state.get()](const wick::Event& e) {
    s->seen.push_back(s->h.plugin->current_links());
    if (e.payload == R"(["vantle://x/first"])") s->h.plugin->handle_launch_arguments({"prog", "vantle://x/second"});
  });
  auto finished = state->done.get_future();
  std::thread launch([state] {
    state->h.plugin->handle_launch_arguments({"prog", "vantle://x/first"});
    state->done.set_value();
  });
  const bool returned = finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Destroying a joinable thread ends the process, so a stuck one is detached and keeps the state
  // alive through its own shared pointer. After a join its writes to seen can be read without a
  // lock.
  if (returned)
    launch.join();
  else
    launch.detach();
  ASSERT_TRUE(returned) << "the launch never returned";
  // The link stored from inside the listener is announced after the one being announced.
  EXPECT_EQ(state->h.emitted(), (std::vector<std::string>{R"(["vantle://x/first"])", R"(["vantle://x/second"])"}));
  // The listener reads "first" before it launches "second", and the second event arrives only
  // after that link is stored, so each event matches what was stored at the time.
  EXPECT_EQ(state->seen, (std::vector<Links>{std::vector<std::string>{"vantle://x/first"},
                                             std::vector<std::string>{"vantle://x/second"}}));
}

class Commands : public TempHome {};

TEST_F(Commands, RegisterQueryAndUnregisterAScheme) {
  Harness h;
  const nlohmann::json vantle = {{"protocol", "vantle"}};
  EXPECT_EQ(h.call("is_registered", vantle), std::pair(true, nlohmann::json(false)));
  EXPECT_EQ(h.call("register", vantle), std::pair(true, nlohmann::json(nullptr)));
  EXPECT_EQ(h.call("is_registered", vantle), std::pair(true, nlohmann::json(true)));
  EXPECT_EQ(h.call("unregister", vantle), std::pair(true, nlohmann::json(nullptr)));
  EXPECT_EQ(read(config_home() / "mimeapps.list").find("x-scheme-handler/vantle"), std::string::npos);

  // A missing argument comes back as a failed answer carrying the message.
  EXPECT_EQ(h.call("register", nlohmann::json::object()),
            std::pair(false, nlohmann::json("invalid args `protocol` for command `register`: "
                                            "command register missing required key protocol")));
}

// Both schemes would fail for the same reason, so a single warning shows that the second was not
// tried.
TEST_F(Commands, RegisterAllStopsAtTheFirstFailureWithOneWarning) {
  Harness h({"prog"}, nlohmann::json::parse(R"({"desktop": [{"schemes": ["vantle"]}, {"schemes": ["other"]}]})"));
  // A plain file where the data directory belongs keeps the applications directory from being
  // created.
  std::ofstream(data_home()) << "not a directory";
  fakes::LogCapture log;
  h.plugin->register_all_schemes(h.app);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warn deep-link register_all failed: Not a directory"}));
}

TEST_F(Commands, RegisterAllRegistersEveryScheme) {
  Harness h({"prog"}, nlohmann::json::parse(R"({"desktop": [{"schemes": ["vantle"]}, {"schemes": ["other"]}]})"));
  h.plugin->register_all_schemes(h.app);
  const auto entry = read(applications() / deep_link::entry_file_name(*support::xdg::executable_path()));
  // The first scheme creates the entry and the second is put in front of it, so the list runs in
  // reverse order of registration.
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/other;x-scheme-handler/vantle\n"), std::string::npos) << entry;
}

}  // namespace
