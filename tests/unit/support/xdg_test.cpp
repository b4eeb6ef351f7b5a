#include "support/xdg.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Xdg, UserDirectoriesFollowTheBaseDirectoryRules) {
  struct Case {
    std::optional<std::string> xdg_data, xdg_config, home;
    std::string data, config;  // "" for "unknown path"
  };
  const Case cases[] = {
      {"/x/data", "/x/config", "/home/u", "/x/data", "/x/config"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"", "", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"relative/data", "relative/config", "/home/u", "/home/u/.local/share", "/home/u/.config"},
      {"/x/data", std::nullopt, std::nullopt, "/x/data", ""},
      {std::nullopt, std::nullopt, "", "", ""},
      {std::nullopt, std::nullopt, "not/absolute", "", ""},
  };
  for (const auto& c : cases) {
    testing_env::ScopedEnv env;
    env.set("XDG_DATA_HOME", c.xdg_data).set("XDG_CONFIG_HOME", c.xdg_config).set("HOME", c.home);
    const auto data = support::xdg::data_home();
    const auto config = support::xdg::config_home();
    EXPECT_EQ(data ? data->string() : data.error().message, c.data.empty() ? "unknown path" : c.data);
    EXPECT_EQ(config ? config->string() : config.error().message, c.config.empty() ? "unknown path" : c.config);
  }
}

TEST(Xdg, ExecutablePathIsThisProgram) {
  const auto path = support::xdg::executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "support_test");
}

}  // namespace
