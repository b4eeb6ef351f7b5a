/* The window both start-up baselines show: the app's default size, and the program ends when
 * it is closed. Initialises GTK. */
#pragma once
#include <gtk/gtk.h>

static GtkWidget* baseline_window(const char* title) {
  gtk_init(NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  gtk_window_set_title(GTK_WINDOW(window), title);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  return window;
}
