// Saves the window state over and over, each time with a new size (width == height == the
// round), until it is killed. After the first save it writes one byte to standard output, so
// the crash-safety test can kill it at random moments of the saving rather than of its
// start-up.
#include "window_state/plugin.h"

#include "fakes/fake_window.h"
#include "shell/ui_thread.h"

#include <unistd.h>

#include <memory>

int main() {
  wick::ui::mark_ui_thread();  // the store saves on the UI thread: this program's only one
  context::GeneratedContext context;
  context.config.identifier = "io.vantle.test";
  wick::App app(std::move(context), {"save_loop"});
  auto owned = std::make_unique<window_state::WindowStatePlugin>();
  auto& store = owned->store();
  app.add_plugin(std::move(owned));
  if (!app.set_up_plugins()) return 2;
  auto window = std::make_shared<fakes::FakeWindow>();
  app.add_window(window);
  store.ensure_record("main");
  for (std::uint32_t round = 1;; ++round) {
    window->size = {round, round};
    if (!store.save(app, window_state::kAllFlags)) return 1;
    if (round == 1 && ::write(STDOUT_FILENO, "s", 1) != 1) return 3;
  }
}
