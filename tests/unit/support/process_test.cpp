/*
 * Runs real programs and checks what the caller gets back: exit status and output once a program
 * has started, or the system's error text when it could not start.
 */
#include "support/process.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

using support::process::Output;
using support::process::run;

namespace {

TEST(Process, ArgumentsReachTheProgramUntouched) {
  // `printf` reuses its format for each further argument, so the bars show where every argument
  // ended. A shell in between would have expanded `$HOME`, `*` and the backquotes.
  auto ran = run("printf", {"%s|", "a b", "$HOME", "*", "`id`", "'q'"}, Output::capture);
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->exit_status, 0);
  EXPECT_EQ(ran->output, "a b|$HOME|*|`id`|'q'|");
}

TEST(Process, AProgramThatRanAndFailedIsNotAnError) {
  auto exited = run("sh", {"-c", "echo out; exit 3"}, Output::capture);
  ASSERT_TRUE(exited);
  EXPECT_EQ(exited->exit_status, 3);
  EXPECT_EQ(exited->output, "out\n");

  auto killed = run("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed);
  // Death by a signal is reported the way shells do it, as 128 plus the signal number: 137 here.
  EXPECT_EQ(killed->exit_status, 128 + 9);
}

TEST(Process, AProgramThatEndsWithoutReadingItsInputIsJudgedByItsExitStatus) {
  // More than a socket buffer holds, so the sending is still under way when the child ends.
  const std::string input(8 << 20, 'x');
  for (const auto* script : {"exit 1", "head -c 10 >/dev/null; exit 0"}) {
    auto ran = support::process::run_with_input("sh", {"-c", script}, input);
    ASSERT_TRUE(ran) << script << ": " << ran.error().message;
    // The first letter tells the scripts apart: `exit 1` expects 1, `head ...` expects 0.
    EXPECT_EQ(ran->exit_status, script[0] == 'e' ? 1 : 0) << script;
  }
  // The counterpart: a program that reads everything must receive all 8388608 bytes.
  auto read = support::process::run_with_input("sh", {"-c", "wc -c"}, input);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->output, std::to_string(input.size()) + "\n");
}

TEST(Process, AProgramThatCannotStartIsAnErrorWithTheSystemText) {
  const auto dir = std::filesystem::temp_directory_path() / ("process_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "not-executable") << "#!/bin/sh\n"; }

  struct Case {
    std::string program;
    std::string message;
  };
  // The first name has no slash and is searched for; the others are paths, the last to a file
  // created without execute permission.
  const Case cases[] = {
      {"no-such-program-anywhere", "No such file or directory"},
      {(dir / "missing").string(), "No such file or directory"},
      {(dir / "not-executable").string(), "Permission denied"},
  };
  for (const auto& c : cases) {
    auto ran = run(c.program, {});
    ASSERT_FALSE(ran) << c.program;
    EXPECT_EQ(ran.error().message, c.message) << c.program;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
