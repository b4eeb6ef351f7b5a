#pragma once
// A desktop notification that the engine sends by itself, made the app's own: the arguments
// of its call to the notification service (org.freedesktop.Notifications.Notify) get the
// app's name, its icon and desktop entry (one identifier names both) and "Open" on the click
// action, as the notifications the app shows itself have, and its text is held to the same
// rules (cut to length, markup escaped).
#include "support/gobject_ptr.h"

#include <glib.h>

#include <string_view>

namespace browsing {

inline constexpr char kNotifyArguments[] = "(susssasa{sv}i)";  // the type of its arguments

// The rewritten arguments; nullptr when `arguments` are not a Notify call's.
support::GVariantPtr as_app_notification(GVariant* arguments, std::string_view app_name,
                                         std::string_view desktop_entry);

}  // namespace browsing
