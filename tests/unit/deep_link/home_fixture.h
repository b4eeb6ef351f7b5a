/*
 * Gives each test its own directory tree and points the environment at it before the test body
 * runs. The path helpers all derive from root_, which SetUp assigns, so they are of no use in a
 * derived fixture's constructor or member initialisers.
 */
#pragma once
// A throw-away home for tests that register schemes: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into a temporary directory, and no desktop environment is announced, so xdg-mime
// works on the plain XDG files there.
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("deep_link_home_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left. Only "home" is
    // created, so tests start without data or config directories and can put a plain file in their
    // place.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home");
    env_.set("HOME", (root_ / "home").string())
        .set("XDG_DATA_HOME", data_home().string())
        .set("XDG_CONFIG_HOME", config_home().string())
        .set("XDG_DATA_DIRS", (root_ / "system").string())
        .set("XDG_CONFIG_DIRS", (root_ / "system-config").string())
        .set("APPIMAGE", std::nullopt);
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
      env_.set(name, std::nullopt);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path data_home() const { return root_ / "data"; }
  std::filesystem::path config_home() const { return root_ / "config"; }
  std::filesystem::path applications() const { return data_home() / "applications"; }

  // Reads the bytes unchanged; a file that cannot be opened gives an empty string.
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path root_;
  testing_env::ScopedEnv env_;
};
