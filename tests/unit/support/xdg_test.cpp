/*
 * Checks how the home, data and configuration directories follow from environment variables, with
 * the user's password database entry as the fallback, and that the running program can find its
 * own path.
 */
#include "support/xdg.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// The home directory of this user's entry in the password database.
std::string password_database_home() {
  // `getpwuid` returns a pointer to storage that later calls may overwrite; returning a
  // `std::string` copies the path out at once. An empty result means no entry or no directory.
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(Xdg, UserDirectoriesFollowTheBaseDirectoryRules) {
  const auto pw = password_database_home();
  // The expected paths below are built from this value, so the test stops if it is not absolute.
  ASSERT_TRUE(pw.starts_with('/')) << "this user has no home directory in the password database";
  struct Case {
    std::optional<std::string> xdg_data, xdg_config, home;
    std::string home_dir, data, config;
  };
  // Empty and relative values count as unset, for each of the three variables.
  const Case cases[] = {
      {"/x/data", "/x/config", "/home/u", "/home/u", "/x/data", "/x/config"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"", "", "/home/u", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"relative/data", "relative/config", "/home/u", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      // Without a usable HOME, the password database's home directory, for every directory.
      {"/x/data", std::nullopt, std::nullopt, pw, "/x/data", pw + "/.config"},
      {std::nullopt, std::nullopt, "", pw, pw + "/.local/share", pw + "/.config"},
      {std::nullopt, std::nullopt, "not/absolute", pw, pw + "/.local/share", pw + "/.config"},
      {"relative/data", "/x/config", ".", pw, pw + "/.local/share", "/x/config"},
  };
  for (const auto& c : cases) {
    testing_env::ScopedEnv env;
    env.set("XDG_DATA_HOME", c.xdg_data).set("XDG_CONFIG_HOME", c.xdg_config).set("HOME", c.home);
    const auto home = support::xdg::home_dir();
    const auto data = support::xdg::data_home();
    const auto config = support::xdg::config_home();
    // Yields the path or the error message, so a lookup that fails shows its reason in the
    // comparison.
    const auto shown = [](const auto& path) { return path ? path->string() : path.error().message; };
    const auto label = c.home.value_or("(unset)");
    EXPECT_EQ(shown(home), c.home_dir) << label;
    EXPECT_EQ(shown(data), c.data) << label;
    EXPECT_EQ(shown(config), c.config) << label;
  }
}

TEST(Xdg, ExecutablePathIsThisProgram) {
  const auto path = support::xdg::executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  // Tied to the name of the test binary; renaming it means changing this too.
  EXPECT_EQ(path->filename(), "support_test");
}

}  // namespace
