#pragma once
// Session-bus plumbing shared by the owner and the handing-over launch.
#include "support/error.h"
#include "support/gobject_ptr.h"

#include <gio/gio.h>

#include <string>

namespace single_instance {

// A private connection to the session bus (not GIO's shared one, so that closing it leaves
// other users of the bus alone). Dispatches on the caller's thread-default main context.
support::Result<support::GRef<GDBusConnection>> connect_session_bus();

// The bus driver's answers to RequestName that matter here.
enum class NameRequest { owned, taken };

// Asks the bus driver for `name` without queueing, replacing or allowing replacement, so
// that "exists" (reply 3) comes back as such.
support::Result<NameRequest> request_name(GDBusConnection* connection, const std::string& name);

// Gives `name` back and waits for the driver's reply; the outcome is of no interest.
void release_name(GDBusConnection* connection, const std::string& name);

}  // namespace single_instance
