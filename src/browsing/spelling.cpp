/*
 * Turns on the engine's spell checking at a key press, trying the locale's languages first and the
 * fallback language if none of them loads. The web context's own enabled flag is the only state
 * kept, so views that share a context set it up once.
 */
#include "browsing/spelling.h"

#include "browsing/spelling_languages.h"
#include "shell/view.h"
#include "support/log.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace browsing {
namespace {

// The languages the engine found dictionaries for, out of those it was given.
std::vector<std::string> set_languages(WebKitWebContext* context, const std::vector<std::string>& wanted) {
  std::vector<const char*> names;
  names.reserve(wanted.size() + 1);
  for (const auto& language : wanted) names.push_back(language.c_str());
  // The engine takes a null-terminated array. Its pointers lead into `wanted`, which has to
  // outlive the call.
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
  std::vector<std::string> loaded;
  if (const char* const* in_use = webkit_web_context_get_spell_checking_languages(context))
    for (; *in_use != nullptr; ++in_use) loaded.emplace_back(*in_use);
  return loaded;
}

void enable_spelling(WebKitWebContext* context) {
  // The flag goes on before the search and stays on if no dictionary is found, so the search and
  // its warning are not repeated at each key.
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  auto languages = set_languages(context, spelling_languages(g_get_language_names()));
  if (languages.empty()) languages = set_languages(context, {kFallbackSpellingLanguage});
  if (languages.empty())
    support::log::lib().warn("no spelling dictionary is installed");
  else
    support::log::lib().info("spell checking in {}", fmt::join(languages, ", "));
}

class SpellingStarter final : public wick::ViewHandler {
 public:
  // Runs before the engine takes the key, so the text it types is checked.
  bool on_key_pressed(wick::View& view, const GdkEventKey&) override {
    WebKitWebContext* context = webkit_web_view_get_context(view.web_view());
    if (!webkit_web_context_get_spell_checking_enabled(context)) enable_spelling(context);
    // Reports the key as not handled, so it still reaches the page.
    return false;
  }
};

}  // namespace

std::unique_ptr<wick::ViewHandler> spelling_handler() { return std::make_unique<SpellingStarter>(); }

}  // namespace browsing
