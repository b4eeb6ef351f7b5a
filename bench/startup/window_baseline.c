/* The floor of any window appearing: a GTK window of one colour, no WebKit. Prints one line
 * when it first draws, as the app does when the last page's picture first draws, then keeps
 * running until killed. */
#include "baseline_window.h"

#include <stdio.h>

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  static gboolean told = FALSE;
  (void)widget;
  (void)data;
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0xaa / 255.0, 0x66 / 255.0);
  cairo_paint(cr);
  if (!told) {
    told = TRUE;
    fprintf(stderr, "window baseline drawn\n");
    fflush(stderr);
  }
  return TRUE;
}

int main(void) {
  GtkWidget* window = baseline_window("Window baseline");
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(on_draw), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
