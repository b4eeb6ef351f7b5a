// A window whose last reference a worker lets go is destroyed on the UI thread.
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/webview_extension.h"
#include "shell/webview_window.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

context::GeneratedContext one_window() {
  context::GeneratedContext context;
  context.config.identifier = "io.vantle.test";
  context.config.windows.push_back({.label = "main"});
  return context;
}

bool spin_until(const std::function<bool()>& done) {
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(WindowRelease, TheLastReferenceDroppedOnAWorkerDestroysTheWindowOnTheUiThread) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  wick::ui::mark_ui_thread();
  wick::App app(one_window(), {"program"});
  const std::vector<std::unique_ptr<wick::WebviewExtension>> extensions;
  auto window = wick::WebviewWindow::create_frame(app, app.config().windows.front(), extensions, nullptr);
  app.add_window(window);
  window->show();

  std::optional<std::thread::id> destroyed_on;
  g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer on) {
                     *static_cast<std::optional<std::thread::id>*>(on) = std::this_thread::get_id();
                   }),
                   &destroyed_on);

  // A worker looked the window up (a command, the updater's notice) and still holds it when
  // the registry lets it go.
  auto held = app.window("main");
  window.reset();
  app.remove_window("main");
  std::thread([held = std::move(held)]() mutable { held.reset(); }).join();

  EXPECT_FALSE(destroyed_on) << "destroyed on the worker";
  ASSERT_TRUE(spin_until([&] { return destroyed_on.has_value(); }));
  EXPECT_EQ(*destroyed_on, std::this_thread::get_id());
}

}  // namespace
