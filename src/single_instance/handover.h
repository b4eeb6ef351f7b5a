#pragma once
// The later launch's side of the guard: passes its arguments and working directory to the
// running instance and waits until that instance has handled them.
#include "single_instance/names.h"
#include "support/error.h"

#include <string>
#include <vector>

namespace single_instance {

// D-Bus strings are UTF-8 only: an argument that is not valid UTF-8 travels with each
// invalid sequence replaced by U+FFFD (a link stays recognisable; a path argument, which
// nothing in the hand-over uses, may not).
std::vector<std::string> launch_arguments(const std::vector<std::string>& args);

// The working directory as text; empty when it cannot be determined or is not UTF-8.
std::string working_directory();

// The activation token this launch was started with, which a desktop hands a program it
// launches from a user's action: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID (older
// launchers, and the X11 startup id); empty when there is none.
std::string launch_activation_token();

// Offers `activation_token` (unless empty) to the owner, then calls "ExecuteCallback" and
// waits for its reply. Fails when there is no bus, no owner, or no empty reply to
// "ExecuteCallback" (owner gone, error reply, time-out); the offer's outcome does not count.
support::Result<> hand_over(const ServiceNames& names, const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& activation_token);

}  // namespace single_instance
