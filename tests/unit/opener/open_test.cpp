// "plugin:shell|open" with real processes: spy openers on a private PATH record how they were
// started.
#include "fakes/run_command.h"
#include "opener/plugin.h"
#include "spy_openers.h"
#include "support/process.h"

#include <fmt/format.h>

#include <future>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>

namespace opener_test {
namespace {

using Answer = fakes::CommandAnswer;

// The answer when the program to start is not found on PATH.
const std::string kNoSuchFile = "No such file or directory (os error 2)";

// Runs "open" as the bridge would.
Answer open(nlohmann::json args) {
  // A new plugin for each call, so no state passes from one call to the next.
  opener::OpenerPlugin plugin;
  return fakes::run_command(plugin, "open", wick::Runs::on_worker, std::move(args));
}

void install_every_default_opener(SpyOpeners& spies) {
  for (const auto* name : {"xdg-open", "gio", "gnome-open", "kde-open"}) spies.install(name);
}

TEST(Open, DefaultOpenersAreTriedInOrderUntilOneStarts) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    // Files that are on PATH but lack execute permission: starting them fails, and the next opener
    // has to be tried.
    std::vector<std::string> not_executable;
    std::string started;
    std::vector<std::string> args;
  };
  const std::string link = "https://example.com/a/b?q=1&r=2";
  const Case cases[] = {
      {"all present", {"xdg-open", "gio", "gnome-open", "kde-open"}, {}, "xdg-open", {link}},
      {"no xdg-open", {"gio", "gnome-open", "kde-open"}, {}, "gio", {"open", link}},
      {"xdg-open not executable", {"gio"}, {"xdg-open"}, "gio", {"open", link}},
      {"only the last", {"kde-open"}, {}, "kde-open", {link}},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so a record from the case before cannot be taken for this
    // one's.
    SpyOpeners spies;
    for (const auto& name : c.present) spies.install(name);
    for (const auto& name : c.not_executable) spies.install_not_executable(name);
    EXPECT_EQ(open({{"path", link}}), (Answer{true, nullptr})) << c.name;
    // The opener runs on its own, so its record may appear only after open() has answered.
    const auto spy = spies.wait_for(c.started);
    ASSERT_TRUE(spy) << c.name;
    EXPECT_EQ(spy->args, c.args) << c.name;
    // Exactly one name: once an opener has started, the later ones must be left alone.
    EXPECT_EQ(spies.recorded(), std::vector<std::string>{c.started}) << c.name;
  }
}

TEST(Open, WithoutAnyOpenerTheLastStartErrorIsReported) {
  SpyOpeners spies;
  // The private PATH is empty, so all four openers fail as not found.
  EXPECT_EQ(open({{"path", "mailto:someone@example.com"}}), (Answer{false, kNoSuchFile}));
  // kde-open is the last one tried, so its error replaces the "not found" of the three before it.
  spies.install_not_executable("kde-open");
  EXPECT_EQ(open({{"path", "mailto:someone@example.com"}}), (Answer{false, "Permission denied (os error 13)"}));
}

TEST(Open, TheOpenerRunsDetachedWithTheLinkAsOneArgument) {
  SpyOpeners spies;
  install_every_default_opener(spies);
  const std::string link = "https://ab\n; touch pwned $(id) `id` 'x' \"y\"";
  ASSERT_EQ(open({{"path", link}}), (Answer{true, nullptr}));
  const auto spy = spies.wait_for("xdg-open");
  ASSERT_TRUE(spy);
  EXPECT_EQ(spy->args, std::vector<std::string>{link});
  // The opener must not be a child of this process, and must be in another session and process
  // group, so that signals sent to this process's group do not reach it.
  EXPECT_NE(spy->parent, ::getpid());
  EXPECT_NE(spy->session, ::getsid(0));
  EXPECT_NE(spy->session, spy->pid) << "a session leader could acquire a terminal";
  EXPECT_NE(spy->process_group, ::getpgrp());
  // Zero means that the process has no controlling terminal.
  EXPECT_EQ(spy->terminal, 0);
  EXPECT_EQ(spy->stdin_target, "/dev/null");
  EXPECT_EQ(spy->stdout_target, "/dev/null");
  EXPECT_EQ(spy->stderr_target, "/dev/null");
  // Nothing is left for this process to wait for: no child, no zombie.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Open, TheOpenerOutlivesTheAppThatStartedIt) {
  SpyOpeners spies;
  // The spy has to stay alive after recording, or there would be no process left to look at.
  spies.install("xdg-open", SpyOpeners::After::linger);
  // The probe opens the link and exits at once, so when its exit status is here the app is already
  // gone.
  auto app = support::process::run(OPENER_OPEN_PROBE, {"https://example.com"});
  ASSERT_TRUE(app);
  ASSERT_EQ(app->exit_status, 0);
  const auto spy = spies.wait_for("xdg-open");
  ASSERT_TRUE(spy);
  std::string state;
  // The first three words of the file are the pid, the command name in parentheses and the state,
  // so the third read leaves the state. If the process is gone the file cannot be opened and the
  // string stays empty.
  std::ifstream(fmt::format("/proc/{}/stat", spy->pid)) >> state >> state >> state;
  // Any live state will do (it may be in the middle of exec-ing sleep: D); a zombie or a
  // reaped process would mean the app's exit took the opener with it.
  EXPECT_TRUE(!state.empty() && state != "Z" && state != "X") << "still running, not a zombie: " << state;
  ::kill(spy->pid, SIGKILL);
}

TEST(Open, APageMayNameTheProgram) {
  struct Case {
    // JSON rather than a string, so that a case can also pass null, which counts as no program
    // named, or a number.
    nlohmann::json with;
    std::string started;  // empty: the answer is an error
    std::vector<std::string> args;
    std::string error;
  };
  const std::string link = "tel:5551234";
  const Case cases[] = {
      {"Firefox", "firefox", {link}, ""},
      {"google chrome", "google-chrome", {link}, ""},
      {"CHROME", "google-chrome", {link}, ""},
      {"gio", "gio", {"open", link}, ""},
      {nullptr, "xdg-open", {link}, ""},
      {"edge", "", {}, "invalid args `with` for command `open`: unknown program edge"},
      {"safari", "", {}, kNoSuchFile},
      {5, "", {}, "invalid args `with` for command `open`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    SpyOpeners spies;
    // There is no spy for "safari": the name is accepted but the start fails, and xdg-open, though
    // present, is not used in its place. "edge" is already refused as a name.
    for (const auto* name : {"firefox", "google-chrome", "gio", "xdg-open"}) spies.install(name);
    const auto answer = open({{"path", link}, {"with", c.with}});
    if (c.started.empty()) {
      EXPECT_EQ(answer, (Answer{false, c.error})) << c.with;
      continue;
    }
    EXPECT_EQ(answer, (Answer{true, nullptr})) << c.with;
    const auto spy = spies.wait_for(c.started);
    ASSERT_TRUE(spy) << c.with;
    EXPECT_EQ(spy->args, c.args) << c.with;
  }
}

TEST(Open, RefusedArgumentsStartNothing) {
  SpyOpeners spies;
  install_every_default_opener(spies);
  const std::string scope_error =
      "Scoped command argument at position 0 was found, but failed regex validation "
      R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
  EXPECT_EQ(open({{"path", "file:///etc/hosts"}}), (Answer{false, scope_error}));
  // A program could take a leading dash for an option. The pattern is anchored at the start, so
  // the link is refused even when the page names the program.
  EXPECT_EQ(open({{"path", "-https://ab"}, {"with", "firefox"}}), (Answer{false, scope_error}));
  EXPECT_EQ(open(nlohmann::json::object()),
            (Answer{false, "invalid args `path` for command `open`: command open missing required key path"}));
  EXPECT_EQ(open({{"path", 7}}),
            (Answer{false, "invalid args `path` for command `open`: invalid type: integer `7`, expected a string"}));
  // The openers were all installed, so an empty list means that the refusals came before any
  // start.
  EXPECT_TRUE(spies.recorded().empty());
}

}  // namespace
}  // namespace opener_test
