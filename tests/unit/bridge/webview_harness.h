#pragma once
// A real WebKit web view with the bridge attached, for in-process tests under Xvfb: a GTK
// window holding the view, an App built directly, a fake window boundary, a test-only custom
// scheme ("wicktest", local content) and a loopback HTTP server (remote content), both
// serving the pages a test puts into `pages`.
#include "bridge/bridge.h"
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "webkit/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wick::bridge::harness {

// Runs the main loop until `done` holds; false after 20 s.
using webkit_test::spin_until;

inline void spin_for(int milliseconds) {
  const gint64 until = g_get_monotonic_time() + milliseconds * 1000;
  spin_until([until] { return g_get_monotonic_time() >= until; });
}

inline context::GeneratedContext test_context() {
  context::GeneratedContext context;
  context.config.product_name = "Vantle";
  context.config.version = "1.2.3";
  context.config.identifier = "io.vantle.test";
  context.config.windows.push_back({.label = "main"});
  return context;
}

class BridgeWebview {
 public:
  static constexpr const char* kLocalScheme = "wicktest";

  // `plugins` are added to the App before the bridge reads them; pages of `kLocalScheme`
  // may also call every "plugin:test|" command.
  explicit BridgeWebview(std::vector<std::unique_ptr<Plugin>> plugins = {}, std::string window_label = "main")
      : app(test_context(), {"program"}) {
    ui::mark_ui_thread();
    for (auto& p : plugins) app.add_plugin(std::move(p));
    auto owned = std::make_unique<Bridge>(
        Bridge::Options{{kLocalScheme},
                        [this](std::string_view command, const context::capabilities::Caller& caller) {
                          checked.emplace_back(command);
                          if (command.starts_with("plugin:test|")) {
                            const bool local = caller.origin == context::capabilities::Origin::local;
                            (local ? served_local : served_remote).emplace_back(command);
                            return local;
                          }
                          return context::capabilities::is_allowed(command, caller);
                        },
                        WICK_WEB_EXTENSION_BUILD_DIR});
    bridge = owned.get();
    extensions_.push_back(std::move(owned));

    context_ = support::GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    bridge->on_web_context(context_.get(), app);
    webkit_web_context_register_uri_scheme(context_.get(), kLocalScheme, serve_local, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);

    // A real window of the shell, as the app makes them: its view gets the bridge through the
    // view pipeline and is found by its label.
    window_ = WebviewWindow::create(
        app, {.label = std::move(window_label), .url = "about:blank", .width = 320, .height = 240}, context_.get(),
        extensions_, [this](const std::string& label) { app.remove_window(label); });
    app.add_window(window_);
    view = window_->web_view();
    // A load that a newer one cancelled also finishes: only a finish with nothing loading counts.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED && !webkit_web_view_is_loading(v))
                         static_cast<BridgeWebview*>(self)->loaded_ = true;
                     }),
                     this);
    window_->show();
    // The window's own first load (about:blank) is done before a test loads anything.
    EXPECT_TRUE(spin_until([this] { return loaded_; }));

    server_ = support::GRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr));
    soup_server_add_handler(server_.get(), nullptr, serve_remote, this, nullptr);
    soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_.get());
    support::GChars text(g_uri_to_string(static_cast<GUri*>(uris->data)));
    remote_origin = std::string(text.get());
    if (remote_origin.ends_with('/')) remote_origin.pop_back();
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }

  ~BridgeWebview() {
    // Redirects still waiting would answer on a server that is gone.
    for (const auto id : pending_redirects_)
      if (auto* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
    destroy_view();
    soup_server_disconnect(server_.get());
  }

  // Destroys the window and its view (a test may do so early).
  void destroy_view() {
    if (!view) return;
    gtk_widget_destroy(GTK_WIDGET(window_->gtk_window()));
    view = nullptr;
  }

  void load(const std::string& uri) {
    loaded_ = false;
    webkit_web_view_load_uri(view, uri.c_str());
    ASSERT_TRUE(spin_until([this] { return loaded_; })) << uri;
  }
  std::string local_url(const std::string& path = "/") { return std::string(kLocalScheme) + "://localhost" + path; }
  std::string remote_url(const std::string& path = "/") { return remote_origin + path; }

  // Runs an async function body in the page; it returns JSON text, which this parses.
  nlohmann::json run(const std::string& body) { return webkit_test::run_page_script(view, body); }

  // invoke(cmd, payload) in the page: {"ok": value} or {"error": reason}.
  nlohmann::json invoke(const std::string& command, const nlohmann::json& payload = nlohmann::json::object()) {
    return run("try { return JSON.stringify({ok: await window.__WICK_INTERNALS__.invoke(" +
               nlohmann::json(command).dump() + ", " + payload.dump() +
               ")}) } catch (e) { return JSON.stringify({error: e}) }");
  }

  App app;
  Bridge* bridge = nullptr;          // one of extensions_
  std::vector<std::string> checked;  // every command the access check was asked about
  // "plugin:test|" calls the access check saw from local and from remote content.
  std::vector<std::string> served_local, served_remote;
  WebKitWebView* view = nullptr;
  std::string remote_origin;
  // path -> HTML, served on both the local scheme and the loopback server.
  std::map<std::string, std::string> pages{{"/", "<!doctype html><title>test</title><p>test page</p>"}};
  // path -> Location, answered on the loopback server with a 302 after kSlowRedirectMs.
  static constexpr guint kSlowRedirectMs = 400;
  std::map<std::string, std::string> slow_redirects;

 private:
  static void serve_local(WebKitURISchemeRequest* request, gpointer self) {
    auto& pages = static_cast<BridgeWebview*>(self)->pages;
    auto it = pages.find(webkit_uri_scheme_request_get_path(request));
    const std::string html = it == pages.end() ? "not found" : it->second;
    auto stream = support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(
        g_memdup2(html.data(), html.size()), static_cast<gssize>(html.size()), g_free));
    webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(html.size()), "text/html");
  }

  static void serve_remote(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
    auto& web = *static_cast<BridgeWebview*>(self);
    if (auto redirect = web.slow_redirects.find(path); redirect != web.slow_redirects.end()) {
      soup_server_message_set_redirect(message, 302, redirect->second.c_str());
      soup_server_message_pause(message);
      web.pending_redirects_.push_back(g_timeout_add_full(
          G_PRIORITY_DEFAULT, kSlowRedirectMs,
          +[](gpointer m) {
            soup_server_message_unpause(static_cast<SoupServerMessage*>(m));
            return G_SOURCE_REMOVE;
          },
          g_object_ref(message), g_object_unref));
      return;
    }
    auto& pages = web.pages;
    auto it = pages.find(path);
    if (it == pages.end()) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, it->second.data(), it->second.size());
  }

  std::vector<std::unique_ptr<WebviewExtension>> extensions_;
  std::shared_ptr<WebviewWindow> window_;
  support::GRef<WebKitWebContext> context_;
  support::GRef<SoupServer> server_;
  bool loaded_ = false;
  std::vector<guint> pending_redirects_;
};

}  // namespace wick::bridge::harness
