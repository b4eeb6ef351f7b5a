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

// Calls "ExecuteCallback" on the owner and waits for the reply. Fails when there is no bus,
// no owner, or no empty reply (owner gone, error reply, time-out).
support::Result<> hand_over(const ServiceNames& names, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace single_instance
