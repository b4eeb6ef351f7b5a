// Dispatch order: invoke key, origin, access check, routing; and how commands answer.
#include "bridge/dispatcher.h"

#include "bridge/builtin_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace wick::bridge {
namespace {

// Runs a real Dispatcher over an App with one test plugin and checks who may call what, what
// failed lookups and throwing commands answer, and that long jobs leave room for short worker
// commands. The fixture's call() builds a request and a page, dispatches, and blocks until an
// Answers collector has the reply or the patience runs out. Holds is the gate the plugin's long
// job waits behind; fixture and plugin share it, and it must be open before the App is destroyed.
// The last test leaves the dispatcher aside and checks who may take stored ChannelData.
constexpr const char* kKey = "0123456789abcdefghij";

// An upper bound, not a delay: the timed waits end as soon as their condition holds, so only a
// failing test spends the full ten seconds.
constexpr auto kPatience = std::chrono::seconds(10);

// Long jobs that hold their thread until the test lets them all go.
class Holds {
 public:
  // The count rises before the wait, so a test can see that the job has really started; the wait
  // gives up the lock, which lets other jobs in. Once released_ is set, later calls pass straight
  // through.
  void hold() {
    std::unique_lock guard(lock_);
    ++running_;
    changed_.notify_all();
    changed_.wait(guard, [this] { return released_; });
    --running_;
  }
  // Waits for exactly this count, not at least this many; false means the time ran out.
  bool wait_until_running(int count) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, kPatience, [&] { return running_ == count; });
  }
  int running() {
    std::lock_guard guard(lock_);
    return running_;
  }
  // One-way: nothing sets released_ back, so the test and the fixture's destructor may both call
  // this.
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int running_ = 0;
  bool released_ = false;
};

class TestPlugin : public Plugin {
 public:
  explicit TestPlugin(std::shared_ptr<Holds> holds) : holds_(std::move(holds)) {}
  std::string_view name() const override { return "test"; }
  // Covers each way of running used here, plus a command that throws. The "hold" handler captures
  // its own shared_ptr, so the gate lives as long as the handler does, whatever happens to the
  // plugin object.
  std::vector<Command> commands() override {
    return {
        {"echo", Runs::on_ui_thread,
         [](const Call& call) -> support::Result<Payload> { return Json(std::get<nlohmann::json>(call.body())); }},
        {"later", Runs::on_worker, [](const Call&) -> support::Result<Payload> { return "from a worker"; }},
        {"hold", Runs::long_job,
         [holds = holds_](const Call&) -> support::Result<Payload> {
           holds->hold();
           return "released";
         }},
        {"throws", Runs::on_ui_thread,
         [](const Call&) -> support::Result<Payload> { throw std::runtime_error("broken"); }},
    };
  }

 private:
  std::shared_ptr<Holds> holds_;
};

// Collects answers, which may come from a worker thread.
class Answers {
 public:
  // The returned function keeps a bare pointer to this collector, so the collector has to outlive
  // any answer still to come.
  Responder responder() {
    return [this](Answer answer) {
      std::lock_guard guard(lock_);
      answers_.push_back(std::move(answer));
      changed_.notify_all();
    };
  }
  // Returns a copy of what has arrived, which may be fewer than asked for after a timeout; callers
  // check the size. A count of 0 returns at once.
  std::vector<Answer> wait_for(std::size_t count) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, kPatience, [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

// Member order matters: members are destroyed in reverse, so dispatcher_ goes before the app_ it
// was built on. The destructor's body runs before any of that, which is why releasing the held
// jobs there is early enough.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : app_(make_context(), {"program"}) {
    app_.add_plugin(std::make_unique<TestPlugin>(holds_));
    Dispatcher::Settings settings{
        kKey, {"wick", "ipc", "wicktest"}, [this](std::string_view command, const auto& caller) {
          // These two prefixes are decided by origin alone, so the tests need no real grant for
          // them. No plugin called "nothing" is added, which lets a call pass the check and then
          // fail in the lookup.
          if (command.starts_with("plugin:test|") || command.starts_with("plugin:nothing|"))
            return caller.origin == context::capabilities::Origin::local;
          // Everything else goes to the real access check, so the expectations for app, event,
          // shell and window commands rest on its actual grants.
          return context::capabilities::is_allowed(command, caller);
        }};
    dispatcher_ = std::make_unique<Dispatcher>(app_, std::move(settings),
                                               std::vector<CommandGroup>{{"app", app_commands(app_)}}, channel_data_);
  }

  // The app joins its pools as it goes: no long job may still be held then.
  ~DispatcherTest() override { holds_->release(); }

  // The name and version set here are what GrantedCommandsAnswer expects back from plugin:app|name
  // and plugin:app|version.
  static context::GeneratedContext make_context() {
    context::GeneratedContext context;
    context.config.product_name = "Vantle";
    context.config.version = "1.2.3";
    return context;
  }

  // Sends one request and waits for its answer. The window argument serves as both parts of the
  // page's identity. A timeout is recorded as a test failure and returned as a failed Answer, so
  // the caller still has a value to compare.
  Answer call(std::string command, std::string origin, std::string window = "main",
              Body body = nlohmann::json::object(), std::string key = kKey) {
    Answers answers;
    auto page = std::make_shared<Page>(nullptr, PageIdentity{window, window});
    dispatcher_->dispatch(
        InvokeRequest{std::move(command), 1, 2, std::move(origin), std::move(body), {}, std::move(key)}, page,
        answers.responder());
    auto got = answers.wait_for(1);
    EXPECT_EQ(got.size(), 1u);
    return got.empty() ? Answer{false, Json("no answer")} : got[0];
  }

  // Expects a failed answer whose value is a JSON string; an answer holding bytes would make
  // std::get throw.
  static std::string error_text(const Answer& answer) {
    EXPECT_FALSE(answer.ok);
    return std::get<Json>(answer.value).get<std::string>();
  }

  std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
  App app_;
  std::shared_ptr<ChannelData> channel_data_ = std::make_shared<ChannelData>();
  std::unique_ptr<Dispatcher> dispatcher_;
};

// The message shows which step stopped the call: "not allowed by ACL" comes from the access check,
// "not found" from the lookup after it. For a plugin command the lookup names only the part after
// the bar, so plugin:test|no_such_command gives "Command no_such_command not found". The window
// counts too: plugin:app|version is refused for "other" here but answered for "main" in
// GrantedCommandsAnswer.
TEST_F(DispatcherTest, RefusalsAndLookupFailures) {
  struct Case {
    std::string command, origin, window, message;
  };
  const Case cases[] = {
      // Remote content is always checked, application commands included.
      {"plugin:shell|open", "https://app.vantle.io/", "main", "Command plugin:shell|open not allowed by ACL"},
      {"plugin:event|listen", "https://app.vantle.io/", "main", "Command plugin:event|listen not allowed by ACL"},
      {"plugin:app|version", "http://127.0.0.1:8000/", "main", "Command plugin:app|version not allowed by ACL"},
      {"custom_command", "https://app.vantle.io/", "main", "Command custom_command not allowed by ACL"},
      {"plugin:test|echo", "about:blank", "main", "Command plugin:test|echo not allowed by ACL"},
      // Local content: application commands go unchecked; the access check comes first.
      {"custom_command", "wick://localhost/", "main", "Command custom_command not found"},
      {"plugin:window|no_such_command", "wick://localhost/", "main",
       "Command plugin:window|no_such_command not allowed by ACL"},
      {"plugin:window-state|filename", "wick://localhost/", "main",
       "Command plugin:window-state|filename not allowed by ACL"},
      {"plugin:app|version", "wick://localhost/", "other", "Command plugin:app|version not allowed by ACL"},
      {"plugin:test|no_such_command", "wicktest://localhost/", "main", "Command no_such_command not found"},
      {"plugin:nothing|x", "wick://localhost/", "main", "Command x not found"},
      // The channel fetch is never checked.
      {"plugin:__WICK_CHANNEL__|fetch", "https://app.vantle.io/", "main", "missing channel id header"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_text(call(c.command, c.origin, c.window)), c.message) << c.command << " " << c.origin;
}

// Every case sends the body {"x":1}, but of the test plugin's commands only echo reads it. The
// "later" answer comes from a worker, so call() has to wait for it.
TEST_F(DispatcherTest, GrantedCommandsAnswer) {
  const std::pair<std::string, nlohmann::json> cases[] = {
      {"plugin:app|version", "1.2.3"},
      {"plugin:app|name", "Vantle"},
      {"plugin:test|echo", {{"x", 1}}},
      {"plugin:test|later", "from a worker"},
  };
  for (const auto& [command, value] : cases) {
    auto answer = call(command, "wick://localhost/index.html", "main", nlohmann::json{{"x", 1}});
    EXPECT_TRUE(answer.ok) << command;
    EXPECT_EQ(nlohmann::json(std::get<Json>(answer.value)), value) << command;
  }
}

// The exception's what() text becomes the error value, so the caller gets a failed answer instead
// of waiting forever.
TEST_F(DispatcherTest, ACommandThatThrowsStillSettlesTheCall) {
  EXPECT_EQ(error_text(call("plugin:test|throws", "wick://localhost/")), "broken");
}

TEST_F(DispatcherTest, LongJobsNeverDelayAQuickWorkerCommand) {
  Answers held;
  auto page = std::make_shared<Page>(nullptr, PageIdentity{"main", "main"});
  for (int i = 0; i < 2; ++i)
    dispatcher_->dispatch(
        InvokeRequest{"plugin:test|hold", 1, 2, "wick://localhost/", nlohmann::json::object(), {}, kKey}, page,
        held.responder());
  // Both jobs must be holding their threads before the quick call goes out; otherwise it could win
  // just because they had not started.
  EXPECT_TRUE(holds_->wait_until_running(2)) << "both long jobs run at once";

  const auto quick = call("plugin:test|later", "wick://localhost/");
  EXPECT_EQ(nlohmann::json(std::get<Json>(quick.value)), "from a worker");
  EXPECT_EQ(holds_->running(), 2) << "the quick answer came while both long jobs still ran";

  // The held answers can only arrive after this, so the release has to come before the wait for
  // them.
  holds_->release();
  const auto answers = held.wait_for(2);
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& answer : answers) EXPECT_EQ(nlohmann::json(std::get<Json>(answer.value)), "released");
}

TEST_F(DispatcherTest, WrongInvokeKeyIsDroppedWithOneLine) {
  Answers answers;
  auto page = std::make_shared<Page>(nullptr, PageIdentity{"main", "main"});
  // Captures stderr around a single dispatch, so the line must be written before dispatch returns.
  const auto wrong = [&](std::string key) {
    testing::internal::CaptureStderr();
    dispatcher_->dispatch(
        InvokeRequest{"plugin:app|version", 1, 2, "wick://localhost/", nlohmann::json::object(), {}, std::move(key)},
        page, answers.responder());
    return testing::internal::GetCapturedStderr();
  };
  // The newline in the key comes out as a backslash and an n, which keeps the report on one line
  // whatever the caller sent.
  const auto output = wrong("guess\n");
  EXPECT_EQ(output, "the invoke key of a bridge call did not match; received \"guess\\n\"\n");
  EXPECT_EQ(output.find(kKey), std::string::npos);
  // A huge key is quoted cut, with its size.
  EXPECT_EQ(wrong(std::string(4 << 20, 'k')), "the invoke key of a bridge call did not match; received \"" +
                                                  std::string(256, 'k') + "… (4194304 bytes)\"\n");
  // Gives an answer from another thread time to show up; wait_for(0) then looks without waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(answers.wait_for(0).empty());
}

// View label, document number and origin must all match for take() to hand the data over. Each
// case changes one of them and uses a fresh store, so no case depends on an earlier take.
TEST(ChannelDataTest, DataWaitsOnlyForTheDocumentThatMadeTheCall) {
  const ChannelOwner owner{"main", 3, "wicktest://localhost"};
  struct Case {
    ChannelOwner fetcher;
    bool found;
  };
  const std::vector<Case> cases{
      {owner, true},
      {{"main", 4, "wicktest://localhost"}, false},   // the next document of the view
      {{"main", 3, "http://127.0.0.1:8000"}, false},  // a frame of another origin
      {{"other", 3, "wicktest://localhost"}, false},  // another view
  };
  for (const auto& c : cases) {
    ChannelData data;
    const auto id = data.store(owner, Json("x"));
    EXPECT_EQ(data.take(id, c.fetcher).has_value(), c.found) << c.fetcher.webview_label << c.fetcher.document;
  }
  ChannelData data;
  const auto id = data.store(owner, Json("x"));
  // Drops what documents of "main" numbered below 4 stored. The entry belongs to document 3, so
  // even its rightful owner now gets "data not found".
  data.forget_documents_before("main", 4);
  EXPECT_EQ(data.take(id, owner).error().message, "data not found");
}

}  // namespace
}  // namespace wick::bridge
