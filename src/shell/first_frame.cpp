#include "shell/first_frame.h"

#include "shell/ui_thread.h"
#include "support/gobject_ptr.h"
#include "support/signal.h"

#include <memory>

namespace wick {
namespace {

// Owned by whichever of the draw handler and the time limit comes first; the other is undone.
struct Waiting {
  support::GWeak<GtkWidget> window;
  gulong drawn = 0;
  guint limit = 0;
  std::function<void()> then;

  static void fire(Waiting* waiting) {
    const std::unique_ptr<Waiting> owned(waiting);
    if (auto window = owned->window.get()) g_signal_handler_disconnect(window.get(), owned->drawn);
    if (owned->limit != 0) g_source_remove(owned->limit);
    ui::post(std::move(owned->then));
  }
};

}  // namespace

void after_first_frame(GtkWidget* window, std::chrono::milliseconds at_most, std::function<void()> then) {
  auto* waiting = new Waiting{support::GWeak<GtkWidget>(window), 0, 0, std::move(then)};
  // After the window's own handler: the frame has been drawn when this runs.
  waiting->drawn = support::connect<gboolean(GtkWidget*, cairo_t*)>(
      window, "draw",
      [waiting](GtkWidget*, cairo_t*) {
        Waiting::fire(waiting);
        return FALSE;
      },
      G_CONNECT_AFTER);
  waiting->limit = g_timeout_add(
      static_cast<guint>(at_most.count()),
      [](gpointer data) -> gboolean {
        auto* timed_out = static_cast<Waiting*>(data);
        timed_out->limit = 0;  // this source ends with the return below
        Waiting::fire(timed_out);
        return G_SOURCE_REMOVE;
      },
      waiting);
}

}  // namespace wick
