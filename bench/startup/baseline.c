/* The baseline for start-up: the least a GTK + WebKitGTK program does to show a page.
 * Prints one line when the page has finished loading, then keeps running until killed,
 * exactly like the app under measurement. */
#include "baseline_window.h"

#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) {
    fprintf(stderr, "baseline finished loading %s\n", webkit_web_view_get_uri(view));
    fflush(stderr);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  GtkWidget* window = baseline_window("Baseline");
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
