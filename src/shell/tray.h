#pragma once
// The tray icon. The desktop's application-indicator library is loaded at run time; without
// it the application cannot start.
#include "context/context.h"

namespace wick {

// Creates the tray icon `id` showing `image`, with no title, tooltip or menu, kept until the
// process ends. Panics when no indicator library loads.
void create_tray_icon(const std::string& id, const context::Image& image, const std::string& app_identifier);

}  // namespace wick
