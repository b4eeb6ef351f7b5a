#include "single_instance/plugin.h"

#include "single_instance/handover.h"

namespace single_instance {

SingleInstancePlugin::SingleInstancePlugin(Callback on_second_instance)
    : on_second_instance_(std::move(on_second_instance)) {}

support::Result<> SingleInstancePlugin::setup(wick::App& app) {
  auto names = checked_service_names(app.config().identifier);
  if (!names) return support::error_of(names);

  // An instance that is ending has no window left for the launch: it refuses, and the launch
  // waits for the next instance, which reads the state this one writes on its way out. One
  // that began to end while serving the launch refuses too, so its link is not lost with it.
  auto claim =
      Owner::claim(*names, [this, &app](std::vector<std::string> argv, std::string cwd, std::string activation_token) {
        if (app.exiting()) return false;
        // The launch's token goes to the window that the callback brings forward; one the
        // callback did not use is not left for a later request.
        app.hold_activation_token(std::move(activation_token));
        on_second_instance_(app, std::move(argv), std::move(cwd));
        (void)app.take_activation_token();
        return !app.exiting();
      });
  if (!claim) return {};  // no usable bus: run unguarded

  if (std::holds_alternative<Owner::NameTaken>(*claim)) {
    // Whatever the call's outcome, this launch ends here.
    (void)hand_over(*names, launch_arguments(app.args()), working_directory(), launch_activation_token());
    app.exit_now(0);
  }
  owner_ = std::move(std::get<std::unique_ptr<Owner>>(*claim));
  return {};
}

void SingleInstancePlugin::on_exit(wick::App&) {
  if (!owner_) return;
  owner_->release();
  owner_.reset();
}

}  // namespace single_instance
