#pragma once
// Running work on the UI thread (the GTK main loop). All GTK and WebKit calls happen there;
// other threads hand work over with post() (fire and forget) or call() (run and wait).
#include <functional>
#include <future>
#include <memory>
#include <source_location>
#include <type_traits>

namespace wick::ui {

// Records the calling thread as the UI thread. Called once, before the loop starts.
void mark_ui_thread();
bool on_ui_thread();

// Called at the entry of code that relies on running on the UI thread; a call from any
// other thread is a bug in its caller. Debug builds and every build with the tests end the
// process there with a report naming the thread and `where`, so no test run can miss it.
// Release builds log an error, once per place, and carry on: such a slip seldom does harm in a given run, and ending
// the user's session for it would lose their work.
void assert_ui_thread(std::source_location where = std::source_location::current());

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

// Runs `release` now on the UI thread, or posts it there from any other thread.
void release_on_ui_thread(std::function<void()> release);

// Shares `object`, which owns GTK objects, so that it is deleted on the UI thread whichever
// thread lets the last reference go: a worker that was handed one and outlived its window
// must not run GTK's clean-up.
template <class T>
std::shared_ptr<T> owned_on_ui_thread(T* object) {
  return std::shared_ptr<T>(object, [](T* released) { release_on_ui_thread([released] { delete released; }); });
}

}  // namespace wick::ui
