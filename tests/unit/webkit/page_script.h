#pragma once
// Helpers for tests that drive a real web view: turning the main loop until something holds,
// and running an async function body in a page.
#include "support/gobject_ptr.h"

#include <glib.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace webkit_test {

// Iterates the default main context until `done` holds or 20 s pass; false on time-out.
inline bool spin_until(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(500);
  }
  return true;
}

// Runs an async function body in the page; it must return JSON text, which this parses.
// A script error or a time-out comes back as {"script error": text}.
inline nlohmann::json run_page_script(WebKitWebView* view, const std::string& body) {
  // The answer may come after a time-out has ended this call: it goes to a slot on the heap
  // that the callback owns a share of.
  using Slot = std::shared_ptr<std::optional<std::string>>;
  const auto result = std::make_shared<std::optional<std::string>>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        const std::unique_ptr<Slot> slot(static_cast<Slot*>(data));
        support::GErrorPtr error;
        auto value = support::GRef<JSCValue>::adopt(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, support::out(error)));
        if (!value) {
          **slot = nlohmann::json{{"script error", error->message}}.dump();
        } else {
          support::GChars text(jsc_value_to_string(value.get()));
          **slot = text.get();
        }
      },
      new Slot(result));
  if (!spin_until([&] { return result->has_value(); })) return {{"script error", "timed out"}};
  return nlohmann::json::parse(**result, nullptr, false);
}

}  // namespace webkit_test
