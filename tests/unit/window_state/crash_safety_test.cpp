// A process killed while it saves leaves the old or the new state file, never a broken one.
#include "window_state/state_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Each round starts the save loop as a child process, waits for its first byte of output, kills it
// after a random delay, and then reads the state file as the next start of an application would.
TEST(CrashSafety, KillingASaveAtRandomMomentsNeverLeavesABrokenFile) {
  const fs::path root = fs::temp_directory_path() / ("window_state_kill_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path file = root / "io.vantle.test" / ".window-state.json";
  // A save takes a few milliseconds (two flushes to disk): the delays, counted from the end
  // of the child's first save, reach over several.
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delay_us(0, 60000);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::uint64_t last_round = 0;
  int kills = 0;
  // Ends after 300 kills or 60 seconds, so a slow disk shortens the test but does not hang it.
  for (; kills < 300 && std::chrono::steady_clock::now() < deadline; ++kills) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(saved[1], STDOUT_FILENO);
      ::close(saved[0]);
      ::close(saved[1]);
      ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
      ::execl(SAVE_LOOP_PATH, SAVE_LOOP_PATH, nullptr);
      ::_exit(127);
    }
    ::close(saved[1]);
    char first = 0;
    // The read waits for the child's first byte. The parent has closed its own writing end, so a
    // child that dies early gives end of file here and not an endless wait.
    const bool started = ::read(saved[0], &first, 1) == 1;
    ::close(saved[0]);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Once the child has been waited for, it can no longer write, so the file stays still while it
    // is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended before the signal, for example with 127 because it could not be started,
    // shows up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save loop ended by itself with " << status;

    // A missing file is fine only as long as no round has yet found one.
    if (!fs::exists(file)) {
      ASSERT_EQ(last_round, 0u) << "a saved file disappeared";
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto cache = window_state::parse_state_file(text.str());
    ASSERT_TRUE(cache) << "after kill " << kills << ": " << cache.error().message << "\n" << text.str();
    const auto& main = cache->at("main");
    // A whole record has equal width and height, so unequal ones would mean a mix of two saves.
    ASSERT_EQ(main.width, main.height) << text.str();
    last_round = main.width;
  }
  EXPECT_GT(last_round, 0u) << "no save ever finished";
  fs::remove_all(root);
}

}  // namespace
