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

TEST(CrashHistory, GivesUpOnTheFourthEndInARowHoweverSpaced) {
  struct Case {
    const char* what;
    std::vector<double> at;  // minutes of each end
    std::vector<Answer> answers;
  };
  const Case cases[] = {
      {"one end", {0}, {R}},
      {"four in quick succession", {0, 0.01, 0.02, 0.03}, {R, R, R, G}},
      {"one every 24 s", {0, 0.4, 0.8, 1.2}, {R, R, R, G}},
      {"one every nine minutes", {0, 9, 18, 27}, {R, R, R, G}},
      {"just within the quiet time", {0, 9.99, 19.98, 29.97}, {R, R, R, G}},
      // A page that ran ten minutes without ending starts afresh: a renderer the system takes
      // down now and then is reloaded every time.
      {"a quiet time between", {0, 1, 2, 12, 13, 14}, {R, R, R, R, R, R}},
      {"one every ten minutes, for ever", {0, 10, 20, 30, 40, 50}, {R, R, R, R, R, R}},
      // Giving up does not forget: another end soon after gives up again, one after a quiet
      // time reloads.
      {"after giving up", {0, 1, 2, 3, 8}, {R, R, R, G, G}},
      {"after giving up and a quiet time", {0, 1, 2, 3, 13}, {R, R, R, G, R}},
  };
  for (const auto& c : cases) {
    CrashHistory history;
    const CrashHistory::Clock::time_point start{};
    std::vector<Answer> answers;
    for (const double minutes : c.at)
      answers.push_back(history.record(start + std::chrono::duration_cast<CrashHistory::Clock::duration>(
                                                   std::chrono::duration<double, std::ratio<60>>(minutes))));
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
