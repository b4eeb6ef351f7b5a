/*
 * Reduces a null-terminated list of locale names to one spelling language per language part, in
 * order of preference.
 */
#include "browsing/spelling_languages.h"

#include <algorithm>
#include <string_view>

namespace browsing {

std::vector<std::string> spelling_languages(const char* const* language_names) {
  std::vector<std::string> languages;
  std::vector<std::string_view> seen;  // the language part of each name taken
  for (; language_names != nullptr && *language_names != nullptr; ++language_names) {
    std::string_view name = *language_names;
    // With "de_DE.UTF-8", "de_DE", "de", "C", the first gives "de_DE", the next two are skipped as
    // "de" is already seen, and "C" names no language.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    const std::string_view language = name.substr(0, name.find('_'));
    if (std::ranges::find(seen, language) != seen.end()) continue;
    seen.push_back(language);
    languages.emplace_back(name);
  }
  return languages;
}

}  // namespace browsing
