/*
 * Tests the single-instance guard from both sides. An Instance plays the running program inside
 * the test process, while later launches come as child processes, as direct calls of
 * hand_over_to_running_instance(), or as raw D-Bus calls from the fixture's client. The callback
 * records what it receives under a lock on another thread, and the tests read copies of that
 * record. An Instance finds the bus through the environment, so it has to be made after the
 * fixture's SetUp, inside the test body.
 */
#include "single_instance/handover.h"
#include "single_instance/names.h"
#include "single_instance/plugin.h"

#include "private_bus.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifier = "io.vantle.test-app";
constexpr const char* kBusName = "io.vantle.test-app.SingleInstance";
// Dots turn into slashes and the hyphen into an underscore, since elements of an object path take
// just letters, digits and underscores. The bus name may keep its hyphen.
constexpr const char* kPath = "/io/vantle/test_app/SingleInstance";

TEST(ServiceNames, ComeFromTheIdentifier) {
  struct Case {
    std::string identifier, bus_name, path;
  };
  // The last case shows that a leading slash is not doubled in the path. Its bus name is not a
  // valid one: service_names() builds names without judging them.
  const Case cases[] = {
      {"io.vantle.desktop", "io.vantle.desktop.SingleInstance", "/io/vantle/desktop/SingleInstance"},
      {"net.sample.desk-app", "net.sample.desk-app.SingleInstance", "/net/sample/desk_app/SingleInstance"},
      {"/already.rooted", "/already.rooted.SingleInstance", "/already/rooted/SingleInstance"},
  };
  for (const auto& c : cases) {
    const auto names = single_instance::service_names(c.identifier);
    EXPECT_EQ(names.bus_name, c.bus_name);
    EXPECT_EQ(names.object_path, c.path);
  }
  EXPECT_TRUE(single_instance::checked_service_names("net.sample.desk-app"));
  // In turn: nothing at all, an element that starts with a digit, an empty element, a space, and a
  // slash. The last one passed through service_names() above, so the check is what refuses it.
  for (const char* bad : {"", "io.9vantle", "io..vantle", "io.van tle", "/already.rooted"})
    EXPECT_FALSE(single_instance::checked_service_names(bad)) << bad;
}

// The running instance: an app with the guard set up, recording every hand-over.
struct Instance {
  struct HandOver {
    std::vector<std::string> argv;
    std::string cwd;
    std::thread::id thread;
    std::string activation_token;  // what the app held for the window brought forward
  };

  // Set-up happens in the constructor body, when `lock` and `received` already exist, because a
  // call may reach the callback from another thread as soon as the name is owned. A failure is
  // kept in `setup` for the test to judge.
  explicit Instance(std::string identifier = kIdentifier, std::chrono::milliseconds callback_time = {},
                    std::function<void(wick::App&)> while_serving = {})
      : app(context_for(std::move(identifier)), {"/usr/bin/vantle-desktop"}) {
    auto owned = std::make_unique<single_instance::SingleInstancePlugin>([this, callback_time, while_serving](
                                                                             wick::App& handle,
                                                                             std::vector<std::string> argv,
                                                                             std::string cwd) {
      EXPECT_EQ(&handle, &app);
      // The delay and `while_serving` come before the lock is taken, so hand_overs() can be called
      // meanwhile without blocking. An entry in `received` therefore means that both are over.
      std::this_thread::sleep_for(callback_time);
      if (while_serving) while_serving(handle);
      std::lock_guard guard(lock);
      // The token is taken inside the callback, while the app holds it for this hand-over. The
      // thread id lets a test check where the callback ran.
      received.push_back({std::move(argv), std::move(cwd), std::this_thread::get_id(), app.take_activation_token()});
    });
    // Read before the move, which leaves `owned` empty; the app owns the plugin from then on.
    plugin = owned.get();
    app.add_plugin(std::move(owned));
    setup = app.set_up_plugins();
  }

  static context::GeneratedContext context_for(std::string identifier) {
    context::GeneratedContext context;
    context.config.identifier = std::move(identifier);
    return context;
  }

  // Answers with a copy, since the callback may append while a test is still looking at the
  // entries.
  std::vector<HandOver> hand_overs() {
    std::lock_guard guard(lock);
    return received;
  }

  wick::App app;
  single_instance::SingleInstancePlugin* plugin = nullptr;
  support::Result<> setup;
  std::mutex lock;
  std::vector<HandOver> received;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts a later launch in a child process, with no activation token unless `env` gives one,
// and answers with its exit status.
int second_launch(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& identifier = kIdentifier, const Environment& env = {}) {
  std::vector<std::string> args{SECOND_LAUNCH, identifier, cwd};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of `args`, so `args` must not change or go away before
  // the exec.
  for (auto& a : args) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    ::unsetenv("DESKTOP_STARTUP_ID");
    // Comes after both variables are removed, so a token from the session that runs the tests
    // can't leak into the child.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, and one whose exec failed gives 127. The wait blocks this
  // thread, so an Instance in this process has to serve the launch on another one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using SingleInstance = PrivateBus;

TEST_F(SingleInstance, TheFirstInstanceOwnsTheNameAndDescribesItsObject) {
  Instance owner;
  ASSERT_TRUE(owner.setup);
  EXPECT_TRUE(name_has_owner(kBusName));

  std::string xml;
  ASSERT_EQ(call(kBusName, kPath, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr, &xml), "");
  // call() hands back the reply as printed text, a tuple such as ('<node>...',), so it is parsed
  // again to get at the plain XML string.
  support::GVariantPtr parsed(g_variant_parse(G_VARIANT_TYPE("(s)"), xml.c_str(), nullptr, nullptr, nullptr));
  const char* text = nullptr;
  // The & borrows the string: `text` points into `parsed`, which has to stay alive while it is
  // used.
  g_variant_get(parsed.get(), "(&s)", &text);
  std::unique_ptr<GDBusNodeInfo, void (*)(GDBusNodeInfo*)> node(g_dbus_node_info_new_for_xml(text, nullptr),
                                                                g_dbus_node_info_unref);
  ASSERT_TRUE(node);
  const auto* interface = g_dbus_node_info_lookup_interface(node.get(), "org.SingleInstance.DBus");
  ASSERT_TRUE(interface);
  const auto* method =
      g_dbus_interface_info_lookup_method(const_cast<GDBusInterfaceInfo*>(interface), "ExecuteCallback");
  ASSERT_TRUE(method);
  // The argument arrays end with a null, so this demands exactly two input arguments.
  ASSERT_TRUE(method->in_args && method->in_args[0] && method->in_args[1] && !method->in_args[2]);
  EXPECT_STREQ(method->in_args[0]->name, "argv");
  EXPECT_STREQ(method->in_args[0]->signature, "as");
  EXPECT_STREQ(method->in_args[1]->name, "cwd");
  EXPECT_STREQ(method->in_args[1]->signature, "s");
  EXPECT_TRUE(!method->out_args || !method->out_args[0]);
}

TEST_F(SingleInstance, ALaterLaunchHandsOverAndExitsOnlyAfterTheCallback) {
  // The 200 ms make the order visible: if the reply came before the callback was done, the launch
  // would be gone while the record was still empty.
  Instance owner(kIdentifier, std::chrono::milliseconds(200));
  ASSERT_TRUE(owner.setup);
  const auto cwd = fs::temp_directory_path() / ("handover_cwd_" + std::to_string(::getpid()));
  fs::create_directories(cwd);

  // Arguments travel in order, program path first; invalid UTF-8 arrives as U+FFFD.
  EXPECT_EQ(second_launch({"/opt/vantle/vantle-desktop", "vantle://x/p", "caf\xe9", ""}, cwd.string()), 0);
  const auto received = owner.hand_overs();
  ASSERT_EQ(received.size(), 1u) << "the reply waited for the callback";
  EXPECT_EQ(received[0].argv,
            (std::vector<std::string>{"/opt/vantle/vantle-desktop", "vantle://x/p", "caf\xef\xbf\xbd", ""}));
  EXPECT_EQ(received[0].cwd, cwd.string());
  // This thread was blocked waiting for the child, so the callback can't have depended on it.
  EXPECT_NE(received[0].thread, std::this_thread::get_id());

  EXPECT_EQ(second_launch({"/opt/vantle/vantle-desktop"}, cwd.string()), 0);
  EXPECT_EQ(owner.hand_overs().size(), 2u);
  fs::remove_all(cwd);
}

TEST_F(SingleInstance, MalformedCallsGetStandardErrorsAndNeverReachTheCallback) {
  Instance owner;
  ASSERT_TRUE(owner.setup);
  static const char* const kArgv[] = {"p", nullptr};
  struct Case {
    const char* interface;
    const char* member;
    // A floating reference that the call takes over, so a case can be sent just once.
    GVariant* body;
    const char* error;
  };
  const Case cases[] = {
      {"org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(s)", "x"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"org.SingleInstance.DBus", "ExecuteCallback", nullptr, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^as)", kArgv),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^asss)", kArgv, "/", "extra"),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"org.SingleInstance.DBus", "Launch", g_variant_new("(^ass)", kArgv, "/"),
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {"org.Other", "ExecuteCallback", g_variant_new("(^ass)", kArgv, "/"), "org.freedesktop.DBus.Error.UnknownMethod"},
      {"org.SingleInstance.Activation", "OfferActivationToken", g_variant_new("(i)", 1),
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"org.SingleInstance.Activation", "ExecuteCallback", g_variant_new("(^ass)", kArgv, "/"),
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(kBusName, kPath, c.interface, c.member, c.body), c.error) << c.member;
  // The bad calls were answered by the service itself, without the callback. The well-formed call
  // that follows shows that it still serves after them.
  EXPECT_TRUE(owner.hand_overs().empty());

  EXPECT_EQ(call(kBusName, kPath, "org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", kArgv, "/")),
            "");
  EXPECT_EQ(owner.hand_overs().size(), 1u);
}

// The launch offers its token on the connection it hands over on, just before; the owner
// holds it for the window the callback brings forward, and never gives one caller's token to
// another's hand-over. A launch of an older version offers none and hands over as ever.
TEST_F(SingleInstance, TheLaunchsActivationTokenReachesItsOwnHandOverOnly) {
  Instance owner;
  ASSERT_TRUE(owner.setup);
  // With both variables set, XDG_ACTIVATION_TOKEN wins; alone, DESKTOP_STARTUP_ID is used. A
  // variable that is set but empty counts as no token.
  const std::pair<Environment, std::string> cases[] = {
      {{{"XDG_ACTIVATION_TOKEN", "wayland-token"}, {"DESKTOP_STARTUP_ID", "startup-id_TIME42"}}, "wayland-token"},
      {{{"DESKTOP_STARTUP_ID", "startup-id_TIME42"}}, "startup-id_TIME42"},
      {{{"XDG_ACTIVATION_TOKEN", ""}}, ""},
      {{}, ""},
  };
  for (const auto& [env, token] : cases) {
    ASSERT_EQ(second_launch({"prog"}, "/", kIdentifier, env), 0);
    EXPECT_EQ(owner.hand_overs().back().activation_token, token);
  }

  static const char* const kArgv[] = {"p", nullptr};
  // Offered on the fixture's connection, while the launch below hands over on one of its own. That
  // launch gets "", and the token waits until the fixture's connection makes its own hand-over.
  ASSERT_EQ(call(kBusName, kPath, "org.SingleInstance.Activation", "OfferActivationToken",
                 g_variant_new("(s)", "offered-by-another")),
            "");
  ASSERT_EQ(second_launch({"prog"}, "/"), 0);
  EXPECT_EQ(owner.hand_overs().back().activation_token, "");
  ASSERT_EQ(call(kBusName, kPath, "org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", kArgv, "/")),
            "");
  EXPECT_EQ(owner.hand_overs().back().activation_token, "offered-by-another");
  EXPECT_EQ(owner.app.take_activation_token(), "") << "nothing is left for a later request";
}

TEST_F(SingleInstance, ReleaseAtExitFreesTheNameForTheNextInstance) {
  {
    Instance first;
    ASSERT_TRUE(first.setup);
    // The name has to be free after the exit work, while `first` still exists, and not merely once
    // it is destroyed.
    first.app.run_exit_work();
    EXPECT_FALSE(name_has_owner(kBusName));
  }
  Instance next;
  ASSERT_TRUE(next.setup);
  EXPECT_TRUE(name_has_owner(kBusName));
  EXPECT_EQ(second_launch({"prog"}, "/"), 0);
  EXPECT_EQ(next.hand_overs().size(), 1u);
}

TEST_F(SingleInstance, AnEndingInstanceRefusesAndTheLaunchWaitsUntilItHasGivenTheNameUp) {
  Instance first;
  ASSERT_TRUE(first.setup);
  // The app is now ending but still owns the name, as the exit work has not run. Calls thus still
  // reach it, and it answers them with kEndingError.
  first.app.begin_exit();
  static const char* const kArgv[] = {"p", "vantle://x/p", nullptr};
  EXPECT_EQ(call(kBusName, kPath, "org.SingleInstance.DBus", "ExecuteCallback", g_variant_new("(^ass)", kArgv, "/")),
            single_instance::kEndingError);
  EXPECT_TRUE(first.hand_overs().empty());

  // An instance that begins to end while it serves a launch refuses it too; the launcher
  // then waits for the name to change hands and, with no instance left, runs the app.
  first.app.run_exit_work();
  // Exit begins inside the callback, before the hand-over is recorded. The entry appears in
  // hand_overs(), yet the launch is refused.
  Instance serving(kIdentifier, {}, [](wick::App& app) { app.begin_exit(); });
  ASSERT_TRUE(serving.setup);
  std::atomic<bool> giving_up = false;
  // Runs on a thread of its own because the call does not return until the name is given up, which
  // this thread brings about below.
  auto launch = std::async(std::launch::async, [&] {
    const bool taken = single_instance::hand_over_to_running_instance(single_instance::service_names(kIdentifier),
                                                                      {"p", "vantle://x/p"}, "/", "",
                                                                      {.next_owner = std::chrono::minutes(1)});
    return std::pair{taken, giving_up.load()};
  });
  while (serving.hand_overs().empty()) std::this_thread::yield();
  // Set just before the release. A launch that had stopped waiting earlier would have read false.
  giving_up = true;
  serving.app.run_exit_work();
  const auto [taken, after_release] = launch.get();
  EXPECT_FALSE(taken);
  EXPECT_TRUE(after_release) << "the launch gave up before the instance gave the name up";
}

TEST_F(SingleInstance, ALaunchThatAStartingInstanceDoesNotAnswerInTimeEndsWithItsCallWaitingThere) {
  Instance starting(kIdentifier, std::chrono::milliseconds(1500));
  ASSERT_TRUE(starting.setup);
  // The launch waits 100 ms for a callback that takes 1500 ms. It still reports the hand-over as
  // done, because the call is already with the instance; the loop below waits until it has been
  // served.
  EXPECT_TRUE(single_instance::hand_over_to_running_instance(single_instance::service_names(kIdentifier),
                                                             {"p", "vantle://x/late"}, "/", "",
                                                             {.answer = std::chrono::milliseconds(100)}));
  while (starting.hand_overs().empty()) std::this_thread::yield();
  EXPECT_EQ(starting.hand_overs()[0].argv, (std::vector<std::string>{"p", "vantle://x/late"}));
}

TEST_F(SingleInstance, AnIdentifierThatMakesNoBusNameFailsSetUp) {
  // The second element starts with a digit. Set-up fails here, unlike in the test without a bus,
  // where the program runs on unguarded.
  Instance bad("io.9vantle");
  EXPECT_FALSE(bad.setup);
}

TEST(SingleInstanceWithoutBus, EveryLaunchRunsUnguarded) {
  testing_env::ScopedEnv env;
  // No socket exists at this path, and the child inherits the address, so neither side finds a
  // bus.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  Instance first;
  EXPECT_TRUE(first.setup);
  EXPECT_EQ(second_launch({"prog", "vantle://x/p"}, "/"), 2);
  // The exit work has to cope with a name that was never owned.
  first.app.run_exit_work();
  EXPECT_TRUE(first.hand_overs().empty());
}

}  // namespace
