#include "shell/ui_thread.h"

#include "support/log.h"
#include "support/panic.h"

#include <glib.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace wick::ui {
namespace {

std::atomic<std::thread::id> ui_thread_id;

#if defined(NDEBUG) && !defined(WICK_ABORT_ON_WRONG_THREAD)
// Whether this is the first slip reported from `where`.
bool first_slip_at(const std::source_location& where) {
  static std::mutex lock;
  static std::set<std::string, std::less<>> places;
  std::lock_guard guard(lock);
  return places.insert(fmt::format("{}:{}", where.file_name(), where.line())).second;
}
#endif

}  // namespace

void mark_ui_thread() { ui_thread_id = std::this_thread::get_id(); }

bool on_ui_thread() { return ui_thread_id.load() == std::this_thread::get_id(); }

void assert_ui_thread(std::source_location where) {
  if (on_ui_thread()) return;
  const auto message = fmt::format("{} runs only on the UI thread", where.function_name());
#if defined(NDEBUG) && !defined(WICK_ABORT_ON_WRONG_THREAD)
  if (first_slip_at(where)) support::log::lib().error("{}", message);
#else
  support::report_panic(message);
  std::abort();
#endif
}

void post(std::function<void()> fn) {
  // An idle source always waits for the loop. g_main_context_invoke would run inline on
  // whichever thread happens to own the default context, e.g. a worker while the UI thread
  // is outside the loop during start-up or exit.
  auto* closure = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      closure, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void release_on_ui_thread(std::function<void()> release) {
  if (on_ui_thread())
    release();
  else
    post(std::move(release));
}

}  // namespace wick::ui
