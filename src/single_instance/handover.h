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

// The activation token this launch was started with, which a desktop hands a program it
// launches from a user's action: XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID (older
// launchers, and the X11 startup id); empty when there is none.
std::string launch_activation_token();

// Offers `activation_token` (unless empty) to the owner, then calls "ExecuteCallback" and
// waits for its reply. Fails when there is no bus, no owner, or no empty reply to
// "ExecuteCallback" (owner gone, error reply, time-out); the offer's outcome does not count.
support::Result<> hand_over(const ServiceNames& names, const std::vector<std::string>& argv, const std::string& cwd,
                            const std::string& activation_token);

// How long the launcher waits on the running instance.
struct HandOverLimits {
  // For the answer to a hand-over. An instance that is still starting answers once it is set
  // up; past this the launch ends all the same, its call waiting at that instance.
  std::chrono::milliseconds answer{10'000};
  // For an instance that cannot take the launch (it is ending, or it ended mid-call) to give
  // the name up, or for the next owner's answer.
  std::chrono::milliseconds next_owner{10'000};
};

// The launcher's hand-over, offering `activation_token` as hand_over does. True once a running instance has the
// arguments: it answered, or it did not answer within the limit and has the call waiting. An instance that refuses (it
// is ending) or goes away mid-call makes the launch wait for the name to change hands and try again, so the launch is
// neither lost with it nor starts a second application beside it. False when nothing owns the name, there is no bus, or
// the name did not change hands in time: the launch then runs the application, whose own guard decides.
bool hand_over_to_running_instance(const ServiceNames& names, const std::vector<std::string>& argv,
                                   const std::string& cwd, const std::string& activation_token,
                                   HandOverLimits limits = {});

}  // namespace single_instance
