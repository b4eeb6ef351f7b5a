/*
 * Settles a capture request from stored answers, and words the list of devices for questions and
 * logs.
 */
#include "browsing/media_decision.h"

namespace browsing {

MediaDecision decide_media(const std::vector<MediaKind>& requested, const std::map<MediaKind, bool>& answers) {
  MediaDecision decision{MediaDecision::Answer::allow, {}};
  for (MediaKind kind : requested) {
    auto it = answers.find(kind);
    if (it == answers.end()) {
      decision.to_ask.push_back(kind);
    } else if (!it->second) {
      // One refusal outweighs everything, including kinds already put in to_ask: an unanswered
      // camera with a refused microphone is denied without a question.
      return {MediaDecision::Answer::deny, {}};
    }
  }
  if (requested.empty())
    decision.answer = MediaDecision::Answer::deny;  // nothing we know how to grant
  else if (!decision.to_ask.empty())
    decision.answer = MediaDecision::Answer::ask;
  return decision;
}

std::string describe_media(const std::vector<MediaKind>& kinds) {
  std::string text = "your ";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // Only the last kind gets "and": three kinds read "your a, b and c".
    if (i > 0) text += i + 1 == kinds.size() ? " and " : ", ";
    text += media_kind_name(kinds[i]);
  }
  return text;
}

}  // namespace browsing
