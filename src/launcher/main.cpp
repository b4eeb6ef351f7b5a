// The installed program. A launch while another instance runs hands its arguments, working
// directory and activation token over on GLib/GIO alone and ends; every other launch (no owner, no bus,
// a failed call) runs the full application, whose own guard then claims the name or hands
// over, so that guard stays the one authority on who owns the session.
#include "launcher/app_library.h"
#include "single_instance/handover.h"
#include "single_instance/names.h"
#include "support/panic.h"

#include <string>
#include <vector>

namespace {

// True once a running instance has taken this launch's arguments.
bool handed_over(int argc, char** argv) {
  const auto names = single_instance::checked_service_names(VANTLE_IDENTIFIER);
  if (!names) return false;  // the application reports a bad identifier itself
  const std::vector<std::string> args(argv, argv + argc);
  using namespace single_instance;
  return hand_over(*names, launch_arguments(args), working_directory(), launch_activation_token()).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (handed_over(argc, argv)) support::end_process(0);
  launcher::run_application();
}
