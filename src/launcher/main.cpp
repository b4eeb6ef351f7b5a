// The installed program. A launch while another instance runs hands its arguments,
// working directory and activation token over on GLib/GIO alone and ends, waiting for an instance that is still
// starting or about to end; every other launch (no owner, no bus, a name that did not change
// hands in time) runs the full application, whose own guard then claims the name or hands
// over, so that guard stays the one authority on who owns the session.
#include "launcher/app_library.h"
#include "launcher/command_line.h"
#include "single_instance/handover.h"
#include "single_instance/names.h"
#include "support/panic.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// True once a running instance has taken this launch's arguments.
bool handed_over(int argc, char** argv) {
  const auto names = single_instance::checked_service_names(VANTLE_IDENTIFIER);
  if (!names) return false;  // the application reports a bad identifier itself
  const std::vector<std::string> args(argv, argv + argc);
  using namespace single_instance;
  return hand_over_to_running_instance(*names, launch_arguments(args), working_directory(), launch_activation_token());
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answer =
          launcher::answer_to_option({argv, argv + argc}, {"vantle-desktop", "Vantle", VANTLE_VERSION})) {
    std::fputs(answer->c_str(), stdout);
    support::end_process(0);
  }
  if (handed_over(argc, argv)) support::end_process(0);
  launcher::run_application();
}
