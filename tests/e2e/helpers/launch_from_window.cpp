// Launches a program the way a desktop launches one from a user's action: a window of its own
// (app id "launch-from-window") that, at a key press in it, starts the program through the
// display's app launch context with startup notification. On Wayland the context asks the
// compositor for an activation token for that key press, which the program receives in its
// environment.
//
//   launch_from_window PROGRAM [ARG...]
//
// Prints "launched" once the program is started (or "failed: <why>"); ends when its window is
// closed or it is killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

std::string command_line(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    gchar* quoted = g_shell_quote(argv[i]);
    line += (line.empty() ? "" : " ") + std::string(quoted);
    g_free(quoted);
  }
  return line;
}

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct Launch {
  std::string command;
  bool done = false;
};

gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* launch = static_cast<Launch*>(data);
  if (launch->done) return TRUE;
  launch->done = true;
  GError* error = nullptr;
  GAppInfo* info = g_app_info_create_from_commandline(launch->command.c_str(), "program",
                                                      G_APP_INFO_CREATE_SUPPORTS_STARTUP_NOTIFICATION, &error);
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(widget));
  gdk_app_launch_context_set_timestamp(context, event->time);
  if (info != nullptr && g_app_info_launch(info, nullptr, G_APP_LAUNCH_CONTEXT(context), &error))
    say("launched");
  else
    say(std::string("failed: ") + (error != nullptr ? error->message : "no command"));
  g_clear_error(&error);
  g_object_unref(context);
  if (info != nullptr) g_object_unref(info);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  Launch launch{command_line(argc, argv)};
  g_set_prgname("launch-from-window");
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "launcher");
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), &launch);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show(window);
  gtk_main();
}
