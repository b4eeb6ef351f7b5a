#pragma once
// Sending a link out of the app: the link must be in the open scope; then the named opener,
// or else the first default opener that starts, gets it, detached from the app.
#include "opener/programs.h"
#include "support/error.h"

#include <optional>
#include <string>

namespace opener {

// Succeeds as soon as an opener has started. A link out of scope starts nothing. When no
// opener starts, the error is the last attempt's.
support::Result<> open_link(const std::string& link, const std::optional<Opener>& with);

// Hands `target` (a link or a file) to the first default opener that starts, without the
// open scope: for what the app itself decided to send out (a link the user clicked, a file
// it saved), never for a page's request. The error is the last attempt's.
support::Result<> open_with_default_opener(const std::string& target);

}  // namespace opener
