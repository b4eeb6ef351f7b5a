#pragma once
// The script-message transport without the engine: the JSON text a page posts through
// window.ipc becomes a command call, and an answer becomes the script that runs its callback.
#include "bridge/invoke.h"
#include "support/error.h"

#include <string>
#include <string_view>

namespace wick::bridge {

// `page_url` is the URL of the page that posted the message. A failure's text goes to the
// page's console.
support::Result<InvokeRequest> parse_message(std::string_view text, std::string_view page_url);

std::string answer_script(std::uint32_t callback, std::uint32_t error, const Answer& answer);

}  // namespace wick::bridge
