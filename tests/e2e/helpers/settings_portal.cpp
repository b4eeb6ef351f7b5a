// A stand-in settings portal for end-to-end tests: owns org.freedesktop.portal.Desktop on the
// session bus and answers Read and ReadOne for org.freedesktop.appearance color-scheme with the
// value given as its argument (0: no preference, 1: dark, 2: light). Each line "set <value>" on
// standard input changes it and emits SettingChanged, as the desktop's portal does when the
// user switches. Prints "ready" once it owns the name and ends when standard input closes.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kIntrospection[] = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>)";

GDBusConnection* bus = nullptr;
guint32 color_scheme = 0;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  const char *space = nullptr, *key = nullptr;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (std::string(space) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(color_scheme);
  // Read answers the value wrapped once more than ReadOne, as the portal does.
  if (std::string(method) == "Read") value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

gboolean on_stdin(GIOChannel* channel, GIOCondition, gpointer loop) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }
  guint value = 0;
  if (std::sscanf(line, "set %u", &value) == 1) {
    color_scheme = value;
    g_dbus_connection_emit_signal(
        bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(color_scheme)),
        nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    std::printf("set %u\n", value);
    std::fflush(stdout);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) color_scheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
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
