// When a view's web process ends: reload, or give up on a renderer that keeps dying; and the
// page shown then.
#include "browsing/crash_page.h"
#include "browsing/crash_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace browsing {
namespace {

using Answer = CrashHistory::Answer;
constexpr auto R = Answer::reload;
constexpr auto G = Answer::give_up;

TEST(CrashHistory, ReloadsThreeTimesAMinuteAndGivesUpOnTheFourth) {
  struct Case {
    const char* what;
    std::vector<double> at;  // seconds of each end
    std::vector<Answer> answers;
  };
  const Case cases[] = {
      {"one end", {0}, {R}},
      {"four in quick succession", {0, 1, 2, 3}, {R, R, R, G}},
      {"four within the minute, just", {0, 20, 40, 59.9}, {R, R, R, G}},
      {"the first has left the minute", {0, 20, 40, 60}, {R, R, R, R}},
      {"one every half minute, for ever", {0, 30, 60, 90, 120, 150}, {R, R, R, R, R, R}},
      // Giving up does not forget: another end within the minute gives up again.
      {"after giving up", {0, 1, 2, 3, 10}, {R, R, R, G, G}},
      {"the minute slides", {0, 1, 2, 3, 62}, {R, R, R, G, R}},
  };
  for (const auto& c : cases) {
    CrashHistory history;
    const CrashHistory::Clock::time_point start{};
    std::vector<Answer> answers;
    for (const double seconds : c.at)
      answers.push_back(history.record(
          start + std::chrono::duration_cast<CrashHistory::Clock::duration>(std::chrono::duration<double>(seconds))));
    EXPECT_EQ(answers, c.answers) << c.what;
  }
}

TEST(CrashPage, NamesTheAppAndTheCauseAndOffersReload) {
  const auto page = render_crash_page("Vantle", CrashCause::crashed, "https://app.vantle.test/c/42");
  EXPECT_NE(page.find("<h1>Vantle stopped unexpectedly</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>The page stopped working several times in a row.</p>"), std::string::npos);
  EXPECT_NE(page.find("Vantle will not reload it by itself. <a href=\"https://app.vantle.test/c/42\">Reload</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<body class=\"stopped\">"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);

  const auto memory = render_crash_page("<i>Chat</i>", CrashCause::out_of_memory, "https://x.test/\"><script>");
  EXPECT_NE(memory.find("&lt;i&gt;Chat&lt;/i&gt; stopped unexpectedly"), std::string::npos);
  EXPECT_NE(memory.find("The page needed more memory than &lt;i&gt;Chat&lt;/i&gt; allows, several times in a row."),
            std::string::npos);
  EXPECT_EQ(memory.find("<script"), std::string::npos);
}

}  // namespace
}  // namespace browsing
