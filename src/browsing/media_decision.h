#pragma once
// What to do with a page's request for capture devices, given the answers the user gave
// before: one "no" for a kind it asks for is the answer; otherwise the user is asked about
// the kinds not answered yet.
#include "browsing/preferences.h"

#include <map>
#include <string>
#include <vector>

namespace browsing {

struct MediaDecision {
  enum class Answer { allow, deny, ask } answer;
  std::vector<MediaKind> to_ask;  // for `ask`: the kinds without an answer, in the request's order
};

MediaDecision decide_media(const std::vector<MediaKind>& requested, const std::map<MediaKind, bool>& answers);

// How the question names the kinds: "your camera", "your camera and microphone", "your screen".
std::string describe_media(const std::vector<MediaKind>& kinds);

}  // namespace browsing
