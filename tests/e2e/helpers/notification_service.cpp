// A stand-in desktop notification service for end-to-end tests: owns
// org.freedesktop.Notifications on the session bus, prints
// "notify <id> <app name>|<app icon>|<summary>|<body>|<actions>" (actions joined by ",") for every Notify call and
// answers with the id (a replacement keeps the id it replaces), and emits ActionInvoked for each line "invoke <id>
// <action> [<activation token>]" it reads on standard input, after ActivationToken when the line has a token (as a
// service does for a click it got a token for from the compositor). It prints "ready" once it owns the name and ends
// when standard input closes.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kIntrospection[] = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
</interface></node>)";

GDBusConnection* bus = nullptr;
guint32 next_id = 0;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "GetCapabilities") {
    const char* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    return;
  }
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  gint32 timeout = 0;
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                &timeout);
  std::string joined;
  const char* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) joined += (joined.empty() ? "" : ",") + std::string(action);
  g_variant_iter_free(actions);
  g_variant_unref(hints);
  // A notification that replaces another keeps its id, as desktop notification services do.
  const guint32 id = replaces != 0 ? replaces : ++next_id;
  std::printf("notify %u %s|%s|%s|%s|%s\n", id, app, icon, summary, body, joined.c_str());
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

void emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", signal,
                                parameters, nullptr);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  guint id = 0;
  char action[64] = {};
  char token[256] = {};
  const int fields = std::sscanf(line, "invoke %u %63s %255s", &id, action, token);
  if (fields == 3) emit("ActivationToken", g_variant_new("(us)", id, token));
  if (fields >= 2) emit("ActionInvoked", g_variant_new("(us)", id, action));
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      nullptr, nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_stdin, loop);
  g_main_loop_run(loop);
  g_io_channel_unref(input);
  g_dbus_node_info_unref(node);
  g_object_unref(bus);
  g_main_loop_unref(loop);
  return 0;
}
