// The bridge side of the bridge benchmark: sequential calls of a trivial synchronous command
// (it answers with its argument) from a local page, once over the scheme transport and once
// over the message transport (the page's content-security policy blocks the scheme).
// Prints "<transport> <payload bytes> <round trips per second>" per transport and size.
#include "bridge/bridge.h"
#include "shell/app.h"
#include "shell/call.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "support/gobject_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// The bridge's options, the scheme registration and the address loaded in main all use this name
// and must agree.
constexpr const char* kScheme = "benchpage";

const std::map<std::string, std::string> kPages{
    {"/scheme", "<!doctype html><title>scheme</title>"},
    {"/message",
     "<!doctype html><meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\"><title>message</title>"},
};

// Body of an async function with size and seconds as arguments. It has the same shape as the loop
// in baseline.c, with twenty warm-up calls, strictly sequential trips and division by the time
// really spent, so the rates of the two programs can be compared. A rejected invoke makes the
// whole script fail, which ends the program in measure().
constexpr const char* kLoop = R"(
  const invoke = window.__WICK_INTERNALS__.invoke
  const data = 'x'.repeat(size)
  for (let i = 0; i < 20; ++i) await invoke('plugin:bench|echo', { data })
  let count = 0
  const start = performance.now()
  while (performance.now() - start < seconds * 1000) {
    if ((await invoke('plugin:bench|echo', { data })).length !== size) throw new Error('wrong answer')
    ++count
  }
  return count / ((performance.now() - start) / 1000))";

// The page reaches this as "plugin:bench|echo", made of the plugin's name and the command's name;
// the script and the permission check in main spell the same prefix.
class BenchPlugin : public wick::Plugin {
 public:
  std::string_view name() const override { return "bench"; }
  std::vector<wick::Command> commands() override {
    return {{"echo", wick::Runs::on_ui_thread, [](const wick::Call& call) -> support::Result<wick::Payload> {
               auto data = call.required<std::string>("data");
               // A failed read of the argument is passed on as the command's error; otherwise the
               // string is moved out, so the handler itself adds no copy of a large payload.
               if (!data) return support::error_of(data);
               return std::move(*data);
             }}};
  }
};

void serve(WebKitURISchemeRequest* request, gpointer) {
  auto it = kPages.find(webkit_uri_scheme_request_get_path(request));
  // An unknown path gets an empty page, not an error.
  const std::string html = it == kPages.end() ? "" : it->second;
  // The stream is read after this function has returned and html is gone, so it gets a copy of its
  // own, which g_free releases.
  auto stream = support::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_data(
      g_memdup2(html.data(), html.size()), static_cast<gssize>(html.size()), g_free));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(html.size()), "text/html");
}

bool loaded = false;

// Runs one measurement and blocks until it ends by turning the main loop itself, so it must be
// called on the thread that runs GTK.
double measure(WebKitWebView* view, double size, double seconds) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "size", "d", size);
  g_variant_dict_insert(&arguments, "seconds", "d", seconds);
  // Serves as both result and completion flag: empty until the callback fills it, so even a rate
  // of 0 ends the wait. The callback gets its address, which stays valid because this function
  // does not return before the value is there.
  std::optional<double> rate;
  webkit_web_view_call_async_javascript_function(
      view, kLoop, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        support::GErrorPtr error;
        auto value = support::GRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, support::out(error)));
        // An empty value means the script threw or a call was rejected; the error then holds the
        // reason.
        if (!value) {
          std::fprintf(stderr, "bridge bench: %s\n", error->message);
          std::exit(1);
        }
        *static_cast<std::optional<double>*>(data) = jsc_value_to_double(value.get());
      },
      &rate);
  while (!rate) g_main_context_iteration(nullptr, TRUE);
  return *rate;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  wick::ui::mark_ui_thread();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2;

  // This variable shares its name with the namespace. The lambda below can still write
  // context::capabilities, because a name before :: is never looked up as a variable.
  context::GeneratedContext context;
  context.config.product_name = "bench";
  wick::App app(std::move(context), {"bench"});
  app.add_plugin(std::make_unique<BenchPlugin>());
  // The real capability look-up runs on every call; the bench command is let through after it.
  wick::bridge::Bridge bridge({{kScheme},
                               [](std::string_view command, const context::capabilities::Caller& caller) {
                                 // The order of the operands matters: with the prefix test first,
                                 // the short circuit would skip the look-up for the bench command
                                 // and its cost would vanish from the result.
                                 return context::capabilities::is_allowed(command, caller) ||
                                        command.starts_with("plugin:bench|");
                               },
                               WICK_WEB_EXTENSION_BUILD_DIR});

  auto web_context = support::GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  bridge.on_web_context(web_context.get(), app);
  webkit_web_context_register_uri_scheme(web_context.get(), kScheme, serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context.get()),
                                                        kScheme);

  auto content = support::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                            "user-content-manager", content.get(), nullptr));
  // The bridge is attached before the first load below, so it is in place when the page's script
  // looks for invoke.
  bridge.on_webview(wick::View::attach(view, "main", true, app), content.get());
  // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast needs.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) loaded = true;
                   }),
                   nullptr);
  GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(view));
  gtk_widget_show_all(gtk_window);

  for (const char* transport : {"scheme", "message"}) {
    // Still true from the first page on the second pass; without the reset the wait would end at
    // once and the message run could measure the scheme page.
    loaded = false;
    webkit_web_view_load_uri(view, (std::string(kScheme) + "://localhost/" + transport).c_str());
    while (!loaded) g_main_context_iteration(nullptr, TRUE);
    for (int i = 2; i < argc; ++i) {
      // Kept as a double because that is what the script argument takes; "%.0f" prints it without
      // decimals.
      const double size = std::atof(argv[i]);
      std::printf("%s %.0f %.1f\n", transport, size, measure(view, size, seconds));
      // Shows each result as soon as it is measured, even when the output goes to a pipe.
      std::fflush(stdout);
    }
  }
  gtk_widget_destroy(gtk_window);
  return 0;
}
