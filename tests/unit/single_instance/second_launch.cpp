// A later launch of the program, as far as the guard is concerned: it sets up the
// single-instance plugin with the given identifier, working directory and arguments.
//
//   second_launch <identifier> <working directory> <program> [args...]
//
// Exit status: 0 after handing over (the guard ends the process), 2 when the guard let it
// run on (it became the owner, or there was no bus), 3 if its own callback ran, 4 when
// set-up failed.
#include "single_instance/plugin.h"

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  if (::chdir(argv[2]) != 0) return 65;
  context::GeneratedContext context;
  context.config.identifier = argv[1];
  wick::App app(std::move(context), std::vector<std::string>(argv + 3, argv + argc));
  auto owned = std::make_unique<single_instance::SingleInstancePlugin>(
      [](wick::App&, std::vector<std::string>, std::string) { std::_Exit(3); });
  app.add_plugin(std::move(owned));
  return app.set_up_plugins() ? 2 : 4;
}
