// The built-in command groups the bridge serves: path and resources.
#include "bridge/builtin_commands.h"
#include "fakes/run_command.h"

#include <gtest/gtest.h>

namespace wick::bridge {
namespace {

// Runs the command `name` of a group and returns its answer: {true, value} or {false, message}.
fakes::CommandAnswer run(const std::vector<Command>& commands, std::string_view name, nlohmann::json args,
                         std::shared_ptr<ResourceTable> resources = nullptr, std::string window = "main") {
  for (const auto& command : commands)
    if (command.name == name)
      return fakes::run_command(command, std::move(args), std::move(resources), {window, window});
  return {false, "no such command"};
}

TEST(PathCommands, Table) {
  const auto commands = path_commands("io.vantle.test");
  struct Case {
    std::string command;
    nlohmann::json args;
    bool ok;
    nlohmann::json result;
  };
  const Case cases[] = {
      {"normalize", {{"path", "/a//b/./c/../d/"}}, true, "/a/b/d/"},
      {"normalize", {{"path", "a/../../b"}}, true, "../b"},
      {"normalize", {{"path", "/../a"}}, true, "/a"},
      {"normalize", {{"path", ""}}, true, "."},
      {"join", {{"paths", {"a", "b/", "/c", "", "../d"}}}, true, "a/b/d"},
      {"join", {{"paths", {"/", "x"}}}, true, "/x"},
      {"join", {{"paths", nlohmann::json::array()}}, true, "."},
      {"dirname", {{"path", "/a/b/"}}, true, "/a"},
      {"dirname", {{"path", "/a"}}, true, "/"},
      {"dirname", {{"path", "a"}}, true, ""},
      {"dirname", {{"path", "/"}}, false, "path has no parent directory"},
      {"basename", {{"path", "/a/b.txt"}}, true, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
      {"basename", {{"path", "/a/b/"}}, true, "b"},
      {"basename", {{"path", "/a/.."}}, false, "path has no file name"},
      {"extname", {{"path", "/a/b.tar.gz"}}, true, "gz"},
      {"extname", {{"path", "/a/.bashrc"}}, false, "path has no extension"},
      {"extname", {{"path", "/a/b"}}, false, "path has no extension"},
      {"is_absolute", {{"path", "/a"}}, true, true},
      {"is_absolute", {{"path", "a/b"}}, true, false},
      {"join",
       {{"paths", "a"}},
       false,
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
  };
  for (const auto& c : cases) {
    auto [ok, result] = run(commands, c.command, c.args);
    EXPECT_EQ(ok, c.ok) << c.command << " " << c.args;
    EXPECT_EQ(result, c.result) << c.command << " " << c.args;
  }
}

struct PendingThing {};
struct OtherThing {};

TEST(ResourceTable, LooksUpByIdAndKind) {
  ResourceTable table;
  const auto rid = table.add(std::make_shared<PendingThing>());
  EXPECT_TRUE(table.get<PendingThing>(rid));
  auto wrong_kind = table.get<OtherThing>(rid);
  ASSERT_FALSE(wrong_kind);
  EXPECT_EQ(wrong_kind.error().message, "The resource id " + std::to_string(rid) + " is invalid.");
  EXPECT_TRUE(table.take<PendingThing>(rid));
  EXPECT_FALSE(table.get<PendingThing>(rid));
  EXPECT_NE(table.add(std::make_shared<PendingThing>()), table.add(std::make_shared<PendingThing>()));
}

TEST(ResourcesClose, SearchesWebviewThenWindowThenApplication) {
  auto shared = std::make_shared<SharedResources>();
  const auto commands = resources_commands(shared);
  auto webview = std::make_shared<ResourceTable>();
  const auto in_webview = webview->add(std::make_shared<PendingThing>());
  const auto in_window = shared->window("main")->add(std::make_shared<PendingThing>());
  const auto in_app = shared->app()->add(std::make_shared<OtherThing>());

  for (const auto rid : {in_webview, in_window, in_app}) {
    EXPECT_EQ(run(commands, "close", {{"rid", rid}}, webview), std::make_pair(true, nlohmann::json(nullptr)));
    EXPECT_EQ(run(commands, "close", {{"rid", rid}}, webview),
              std::make_pair(false, nlohmann::json("The resource id " + std::to_string(rid) + " is invalid.")));
  }
  // Another window's table is not searched.
  const auto elsewhere = shared->window("other")->add(std::make_shared<PendingThing>());
  EXPECT_FALSE(run(commands, "close", {{"rid", elsewhere}}, webview).first);
}

}  // namespace
}  // namespace wick::bridge
