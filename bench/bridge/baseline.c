/* Baselines for the bridge benchmark, the plainest WebKitGTK round trips:
 *  raw        the page posts a string to a script message handler; the handler answers with
 *             one script evaluation that hands the same string back;
 *  raw-fetch  the page POSTs the string (as JSON) to a custom scheme whose handler answers
 *             with the same body, which the page reads as JSON: what any transport built
 *             on custom-scheme requests costs at least.
 * Prints "<baseline> <payload bytes> <round trips per second>" for each payload size given
 * on the command line. */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

/* The page itself does nothing; the benchmark script is injected into it later, once per
   measurement. */
static const char kPage[] = "<!doctype html><title>baseline</title>";

/* Body of an async function that receives size, seconds and fetchMode as arguments. Twenty
   uncounted round trips warm up the path first. Each trip is awaited before the next, so the
   single window.__answer slot is enough; overlapping calls would overwrite each other's resolver.
   The last trip may run past the limit, so the count is divided by the time really spent: 500
   trips in 2.01 s give about 248.8. */
static const char kLoop[] =
    "const payload = 'x'.repeat(size);"
    "const once = fetchMode"
    "  ? () => fetch('echo://localhost/', { method: 'POST', body: JSON.stringify(payload),"
    "                                      headers: { 'Content-Type': 'application/json' } }).then((r) => r.json())"
    "  : () => new Promise((resolve) => {"
    "      window.__answer = resolve;"
    "      window.webkit.messageHandlers.bench.postMessage(payload);"
    "    });"
    "for (let i = 0; i < 20; ++i) await once();"
    "let count = 0;"
    "const start = performance.now();"
    "while (performance.now() - start < seconds * 1000) {"
    "  if ((await once()).length !== size) throw new Error('wrong answer');"
    "  ++count;"
    "}"
    "return count / ((performance.now() - start) / 1000);";

/* The callbacks set these from inside g_main_context_iteration on the main thread, so main can
   poll them without locks. */
static gboolean loaded = FALSE;
static gboolean done = FALSE;
static double rate = 0;

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer view) {
  (void)manager;
  /* JSON text is also a script literal, quotes and escapes included, so it can be spliced in as
     the argument: a payload of two letters becomes window.__answer("xx"). The caller owns the
     returned string. */
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  char* script = g_strconcat("window.__answer(", json, ")", NULL);
  /* No completion callback is given: the round trip ends when the page's promise resolves, not
     when this evaluation reports back. */
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script, -1, NULL, NULL, NULL, NULL, NULL);
  g_free(script);
  g_free(json);
}

static void on_echo_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  GByteArray* body = g_byte_array_new();
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (in != NULL) {
    char chunk[65536];
    gssize got;
    /* A read may return less than a full chunk, so the loop runs until 0 (end of body) or -1
       (error). */
    while ((got = g_input_stream_read(in, chunk, sizeof chunk, NULL, NULL)) > 0)
      g_byte_array_append(body, (guint8*)chunk, got);
    g_object_unref(in);
  }
  /* Hands the array's buffer over without copying and frees the array, so body must not be used
     after this. */
  GBytes* bytes = g_byte_array_free_to_bytes(body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(bytes));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  /* The response takes ownership of the headers, which is why they are not released below with the
     other objects. */
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_FINISHED) loaded = TRUE;
}

static void on_finished(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  /* Returns NULL with the error set when the script throws, so a "wrong answer" in the loop ends
     the program with status 1 instead of printing a rate. */
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == NULL) {
    fprintf(stderr, "baseline: %s\n", error->message);
    exit(1);
  }
  rate = jsc_value_to_double(value);
  g_object_unref(value);
  /* Set last, because main reads the rate as soon as it sees this flag. */
  done = TRUE;
}

int main(int argc, char** argv) {
  gtk_init(NULL, NULL);
  /* The first argument is the duration and the payload sizes start at the second; without sizes
     nothing is measured or printed. */
  double seconds = argc > 1 ? atof(argv[1]) : 2;
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "echo", on_echo_request, NULL, NULL);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "echo");
  /* Lets pages of other origins send cross-origin requests to this scheme, which the fetch mode
     depends on. */
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "echo");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  /* Both properties can only be set during construction, hence g_object_new with the context and
     manager passed in. */
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  /* Connected before the handler is registered, so no message can arrive unheard. The signal
     detail must match the registered name, and the view travels along so the handler knows where
     to evaluate its answer. */
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  /* The container takes over the view's floating reference, so destroying the window at the end
     releases the view too. */
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, kPage, "http://localhost/");
  while (!loaded) g_main_context_iteration(NULL, TRUE);

  /* All sizes run in message mode first, then again with fetch: arguments "2 10 1000" print raw
     10, raw 1000, raw-fetch 10, raw-fetch 1000. */
  for (int fetch_mode = 0; fetch_mode < 2; ++fetch_mode) {
    for (int i = 2; i < argc; ++i) {
      const long size = atol(argv[i]);
      GVariantDict arguments;
      g_variant_dict_init(&arguments, NULL);
      /* The "d" format reads a double from the variable arguments, so the integer must be cast. */
      g_variant_dict_insert(&arguments, "size", "d", (double)size);
      g_variant_dict_insert(&arguments, "seconds", "d", seconds);
      /* Arrives in the script as the number 0 or 1, and 0 counts as false there. */
      g_variant_dict_insert(&arguments, "fetchMode", "d", (double)fetch_mode);
      /* Must be cleared before each call; a flag left from the previous size would end the wait at
         once and print the old rate again. */
      done = FALSE;
      webkit_web_view_call_async_javascript_function(view, kLoop, -1, g_variant_dict_end(&arguments), NULL, NULL, NULL,
                                                     on_finished, NULL);
      while (!done) g_main_context_iteration(NULL, TRUE);
      printf("%s %ld %.1f\n", fetch_mode ? "raw-fetch" : "raw", size, rate);
      fflush(stdout);
    }
  }
  gtk_widget_destroy(window);
  return 0;
}
