#pragma once
// Spell checking in text fields, in the languages of the user's locale; English when no
// dictionary for them is installed. Misspelled words get the engine's guesses in the
// context menu.
#include <webkit2/webkit2.h>

namespace browsing {

void enable_spelling(WebKitWebContext* context);

}  // namespace browsing
