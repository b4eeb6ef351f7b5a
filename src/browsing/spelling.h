#pragma once
// Spell checking in text fields, in the languages of the user's locale; English when no
// dictionary for them is installed. Misspelled words get the engine's guesses in the
// context menu.
//
// The dictionaries cost the process about 6 MiB, so they are loaded when the user first types
// in a window of the app, not at start: the key that starts it is checked with the rest.
#include "shell/view_handler.h"

#include <memory>

namespace browsing {

// The input handler that turns spell checking on at the first key press in the view.
std::unique_ptr<wick::ViewHandler> spelling_handler();

}  // namespace browsing
