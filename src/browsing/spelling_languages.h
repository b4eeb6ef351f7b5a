#pragma once
// The spell-checking languages the user's locale asks for.
#include <string>
#include <vector>

namespace browsing {

inline constexpr char kFallbackSpellingLanguage[] = "en_US";

// From the locale's language names, most wanted first, as GLib lists them ("de_AT.UTF-8",
// "de_AT", "de", "C"): one dictionary name per language, the most specific form first seen,
// without codeset or modifier. The C and POSIX locales name no language.
std::vector<std::string> spelling_languages(const char* const* language_names);

}  // namespace browsing
