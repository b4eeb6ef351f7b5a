/*
 * Runs the preference store against real files: each case puts something at the path, opens the
 * store, records one answer and compares the JSON then found on disk. The write happens on a
 * worker, so the pool has to be gone before the file is read back. Comparing parsed JSON leaves
 * spacing and member order out of the result.
 */
#include "browsing/preference_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace browsing {
namespace {

namespace fs = std::filesystem;

class PreferenceStoreFile : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens the store on the file as `place` left it, answers the screen-sharing question and
  // returns what the store then wrote.
  nlohmann::json answer_once(const std::function<void(const fs::path&)>& place) {
    const auto path = dir_ / "preferences.json";
    // Clears what the last case left, or `mkfifo` would fail on the existing path and the case
    // without a file would find one.
    fs::remove_all(path);
    place(path);
    {
      wick::WorkerPool workers("test-worker", 1);  // finishes the queued write before it goes
      PreferenceStore::open(path, workers)->update([](Preferences& p) { p.media[MediaKind::screen] = true; });
    }
    // Opening a FIFO for reading waits for a writer, so the FIFO case gets past this line only if
    // the store has put a regular file in its place.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a missing or cut-off file gives a discarded value, which fails the
    // comparison instead of throwing.
    return nlohmann::json::parse(text.str(), nullptr, false);
  }

  const fs::path dir_ = fs::temp_directory_path() / ("preference_store_test_" + std::to_string(::getpid()));
};

auto text(std::string contents) {
  // The text is captured by value because the closure runs long after `text` has returned.
  return [contents](const fs::path& path) { std::ofstream(path) << contents; };
}

TEST_F(PreferenceStoreFile, GoodValuesSurviveBadOnesAndAreWrittenBack) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> place;
    const char* written;
  } cases[] = {
      {"a bad zoom beside good answers", text(R"({"media": {"camera": true, "microphone": false}, "zoom": 30})"),
       R"({"media": {"camera": true, "microphone": false, "screen": true}, "zoom": 1.0})"},
      {"a wrong-typed answer beside a good zoom",
       text(R"({"media": {"camera": "yes", "microphone": true}, "zoom": 1.5})"),
       R"({"media": {"microphone": true, "screen": true}, "zoom": 1.5})"},
      {"no JSON map", text("[1, 2]"), R"({"media": {"screen": true}, "zoom": 1.0})"},
      {"a FIFO", [](const fs::path& path) { ::mkfifo(path.c_str(), 0600); },
       R"({"media": {"screen": true}, "zoom": 1.0})"},
      {"no file", [](const fs::path&) {}, R"({"media": {"screen": true}, "zoom": 1.0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_once(c.place), nlohmann::json::parse(c.written)) << c.what;
}

}  // namespace
}  // namespace browsing
