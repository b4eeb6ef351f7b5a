#include "shell/ui_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace wick::ui {
namespace {
std::atomic<std::thread::id> ui_thread_id;
}

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return ui_thread_id.load() == std::this_thread::get_id(); }

void post(std::function<void()> fn) {
  auto* closure = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace wick::ui
