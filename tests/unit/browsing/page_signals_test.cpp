// Small readings of what the page and the desktop say: capture requests against earlier
// answers, the locale's spelling languages, the unread count in a title.
#include "browsing/media_decision.h"
#include "browsing/spelling_languages.h"
#include "browsing/unread_count.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

using Answer = MediaDecision::Answer;
constexpr auto camera = MediaKind::camera;
constexpr auto microphone = MediaKind::microphone;
constexpr auto screen = MediaKind::screen;

// One stored no among the requested kinds denies the whole request, even if another kind is still
// unanswered. Otherwise the unanswered kinds are asked about, and only a yes for every kind
// allows. An empty request is denied, although no kind in it lacks a yes.
TEST(MediaDecision, AsksOnlyAboutKindsNotAnsweredAndOneNoRefuses) {
  const struct {
    std::vector<MediaKind> requested;
    std::map<MediaKind, bool> answers;
    Answer answer;
    std::vector<MediaKind> to_ask;
  } cases[] = {
      {{microphone}, {}, Answer::ask, {microphone}},
      {{microphone}, {{microphone, true}}, Answer::allow, {}},
      {{microphone}, {{microphone, false}}, Answer::deny, {}},
      {{microphone}, {{camera, true}}, Answer::ask, {microphone}},
      {{camera, microphone}, {{camera, true}}, Answer::ask, {microphone}},
      {{camera, microphone}, {{microphone, false}}, Answer::deny, {}},  // no question about the camera
      {{camera, microphone}, {{camera, true}, {microphone, true}}, Answer::allow, {}},
      {{screen}, {{camera, true}, {microphone, true}}, Answer::ask, {screen}},
      {{}, {}, Answer::deny, {}},
  };
  for (const auto& c : cases) {
    const auto decision = decide_media(c.requested, c.answers);
    EXPECT_EQ(decision.answer, c.answer);
    EXPECT_EQ(decision.to_ask, c.to_ask);
  }
  EXPECT_EQ(describe_media({camera, microphone}), "your camera and microphone");
  EXPECT_EQ(describe_media({camera, microphone, screen}), "your camera, microphone and screen");
}

// Names that differ only in encoding or modifier give one entry, so `de_AT.UTF-8@euro` and `de_AT`
// both count as `de_AT`. A bare `de` adds nothing beside it, and C and POSIX name no language.
TEST(SpellingLanguages, OneDictionaryPerLanguageOfTheLocale) {
  const struct {
    std::vector<const char*> names;
    std::vector<std::string> languages;
  } cases[] = {
      {{"en_GB.UTF-8", "en_GB", "en.UTF-8", "en", "C"}, {"en_GB"}},
      {{"de_AT.UTF-8@euro", "de_AT.UTF-8", "de_AT@euro", "de_AT", "de", "C"}, {"de_AT"}},
      {{"pt_BR", "pt", "fr_FR", "fr", "C"}, {"pt_BR", "fr_FR"}},
      {{"C"}, {}},
      {{"POSIX", "C.UTF-8"}, {}},
  };
  for (auto c : cases) {
    // The function gets a pointer without a length, so a null must end the list. The loop copies
    // each case because of this change.
    c.names.push_back(nullptr);
    EXPECT_EQ(spelling_languages(c.names.data()), c.languages) << c.names.front();
  }
}

// A count of 0 is an answer of its own, distinct from a title without a count. The limit is on
// digits: nine are read, ten are not, even where the number, as 1234567890, would still fit in 32
// bits.
TEST(UnreadCount, OnlyADigitCountInFrontCounts) {
  const struct {
    const char* title;
    std::optional<std::uint32_t> count;
  } cases[] = {
      {"(3) Vantle", 3u},
      {"(120) Inbox – Vantle", 120u},
      {"(0) Vantle", 0u},
      {"(999999999)", 999999999u},
      {"Vantle", std::nullopt},
      {"", std::nullopt},
      {"Vantle (3)", std::nullopt},
      {" (3) Vantle", std::nullopt},
      {"() Vantle", std::nullopt},
      {"(3 Vantle", std::nullopt},
      {"(-3) Vantle", std::nullopt},
      {"(99+) Vantle", std::nullopt},
      {"(1234567890) Vantle", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(unread_count(c.title), c.count) << c.title;
}

}  // namespace
}  // namespace browsing
