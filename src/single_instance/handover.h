#pragma once
// The later launch's side of the guard: passes its arguments and working directory to the
// running instance and waits until that instance has handled them.
#include "single_instance/names.h"
#include "support/error.h"

#include <chrono>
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

// How long the launcher waits on the running instance.
struct HandOverLimits {
  // For the answer to a hand-over. An instance that is still starting answers once it is set
  // up; past this the launch ends all the same, its call waiting at that instance.
  std::chrono::milliseconds answer{10'000};
  // For an instance that cannot take the launch (it is ending, or it ended mid-call) to give
  // the name up, or for the next owner's answer.
  std::chrono::milliseconds next_owner{10'000};
};

// The launcher's hand-over. True once a running instance has the arguments: it answered, or
// it did not answer within the limit and has the call waiting. An instance that refuses
// (it is ending) or goes away mid-call makes the launch wait for the name to change hands and
// try again, so the launch is neither lost with it nor starts a second application beside
// it. False when nothing owns the name, there is no bus, or the name did not change hands
// in time: the launch then runs the application, whose own guard decides.
bool hand_over_to_running_instance(const ServiceNames& names, const std::vector<std::string>& argv,
                                   const std::string& cwd, HandOverLimits limits = {});

}  // namespace single_instance
