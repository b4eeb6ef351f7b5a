// The per-view pipeline on a real web view: handlers run in the order of their stage, not of
// their registration, the first answer that is not "pass" decides, and every handler gets
// the same facts of the navigation.
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "webkit/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace wick {
namespace {

struct Seen {
  std::vector<std::string> calls;
  std::vector<NavigationFacts> facts;
};

// Answers every navigation with `answer` and writes down that it was asked.
class Recorder final : public ViewHandler {
 public:
  Recorder(std::string name, Decision answer, Seen& seen) : name_(std::move(name)), answer_(answer), seen_(seen) {}
  Decision on_navigation(View&, const NavigationFacts& facts) override {
    seen_.calls.push_back(name_);
    seen_.facts.push_back(facts);
    return answer_;
  }

 private:
  std::string name_;
  Decision answer_;
  Seen& seen_;
};

context::GeneratedContext test_context() {
  context::GeneratedContext context;
  context.config.windows.push_back({.label = "main"});
  return context;
}

class ViewPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ui::mark_ui_thread();
    web_view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    view_ = &View::attach(web_view_, "main", true, app_);
  }
  void TearDown() override { release(web_view_); }

  // Destroying the widget ends the engine's hold on it, so the view and its handlers go now.
  static void release(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
  }

  // Starts a navigation the handlers answer before anything is fetched.
  void navigate() {
    const auto before = seen_.calls.size();
    webkit_web_view_load_uri(web_view_, "http://127.0.0.1:9/pipeline");
    ASSERT_TRUE(webkit_test::spin_until([&] { return seen_.calls.size() > before; }));
  }

  App app_{test_context(), {"program"}};
  WebKitWebView* web_view_ = nullptr;
  View* view_ = nullptr;
  Seen seen_;
};

TEST_F(ViewPipelineTest, TheDeclaredStageOrderDecidesWhateverTheRegistrationOrder) {
  for (const bool routing_first : {false, true}) {
    seen_ = {};
    WebKitWebView* web_view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    auto& view = View::attach(web_view, "main", true, app_);
    auto error_page = std::make_unique<Recorder>("error_page", Decision::ignore, seen_);
    auto routing = std::make_unique<Recorder>("routing", Decision::ignore, seen_);
    if (routing_first) {
      view.add(Stage::routing, std::move(routing));
      view.add(Stage::error_page, std::move(error_page));
    } else {
      view.add(Stage::error_page, std::move(error_page));
      view.add(Stage::routing, std::move(routing));
    }
    webkit_web_view_load_uri(web_view, "http://127.0.0.1:9/pipeline");
    ASSERT_TRUE(webkit_test::spin_until([&] { return !seen_.calls.empty(); }));
    // The error page ignored the navigation: the routing stage never saw it.
    EXPECT_EQ(seen_.calls, std::vector<std::string>{"error_page"}) << routing_first;
    release(web_view);
  }
}

TEST_F(ViewPipelineTest, PassingHandlersLeaveTheDecisionToTheNextAndShareTheFacts) {
  view_->add(Stage::observers, std::make_unique<Recorder>("observers", Decision::ignore, seen_));
  view_->add(Stage::bridge, std::make_unique<Recorder>("bridge", Decision::pass, seen_));
  view_->add(Stage::downloads, std::make_unique<Recorder>("downloads", Decision::pass, seen_));
  navigate();
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"bridge", "downloads", "observers"}));
  for (const auto& facts : seen_.facts) {
    EXPECT_EQ(facts.target, "http://127.0.0.1:9/pipeline");
    EXPECT_FALSE(facts.new_window);
    EXPECT_FALSE(facts.user_gesture);
    EXPECT_FALSE(facts.link_clicked());
  }
}

}  // namespace
}  // namespace wick
