// The application handle's plugin lifecycle.
#include "shell/app.h"

#include <gtest/gtest.h>

namespace {

// Writes its setup and exit calls to a log shared by the plugins of a test, which shows their
// order across plugins. The log is held by reference and must outlive them.
class RecordingPlugin : public wick::Plugin {
 public:
  RecordingPlugin(std::string name, bool fails, std::vector<std::string>& log)
      : name_(std::move(name)), fails_(fails), log_(log) {}
  std::string_view name() const override { return name_; }
  support::Result<> setup(wick::App&) override {
    log_.push_back("setup " + name_);
    if (fails_) return support::fail("broken");
    return {};
  }
  void on_exit(wick::App&) override { log_.push_back("exit " + name_); }

 private:
  std::string name_;
  bool fails_;
  std::vector<std::string>& log_;
};

TEST(AppPlugins, SetUpInOrderAndOnlyThoseSetUpDoExitWorkOnce) {
  // Declared before the app, so it is still there when the app and its plugins are destroyed.
  std::vector<std::string> log;
  wick::App app(context::GeneratedContext{}, {});
  app.add_plugin(std::make_unique<RecordingPlugin>("first", false, log));
  app.add_plugin(std::make_unique<RecordingPlugin>("second", true, log));
  app.add_plugin(std::make_unique<RecordingPlugin>("third", false, log));
  const auto set_up = app.set_up_plugins();
  ASSERT_FALSE(set_up);
  EXPECT_EQ(set_up.error().message, "plugin second: broken");
  app.run_exit_work();
  // The second call must add nothing to the log. "second" failed its setup and "third" was never
  // reached, so "first" alone has an exit entry.
  app.run_exit_work();
  EXPECT_EQ(log, (std::vector<std::string>{"setup first", "setup second", "exit first"}));
}

}  // namespace
