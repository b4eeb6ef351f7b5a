#pragma once
// Running work on the UI thread (the GTK main loop). All GTK and WebKit calls happen there;
// other threads hand work over with post() (fire and forget) or call() (run and wait).
#include <functional>
#include <future>
#include <type_traits>

namespace wick::ui {

// Records the calling thread as the UI thread. Called once, before the loop starts.
void mark_ui_thread();
bool on_ui_thread();

// Runs fn on the UI thread at the loop's next turn, whatever thread posts it.
void post(std::function<void()> fn);

// Runs fn on the UI thread and returns its result; inline when already there. Never call
// it while holding a lock that UI-thread code may take.
template <class F>
auto call(F&& fn) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (on_ui_thread()) return fn();
  std::packaged_task<R()> task(std::forward<F>(fn));
  auto result = task.get_future();
  post([&task] { task(); });
  return result.get();
}

}  // namespace wick::ui
