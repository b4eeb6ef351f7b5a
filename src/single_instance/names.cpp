/*
 * Derives the D-Bus bus name and object path from an app identifier, and has GLib check both for
 * callers that need usable names.
 */
#include "single_instance/names.h"

#include <gio/gio.h>

#include <algorithm>

namespace single_instance {

ServiceNames service_names(std::string_view identifier) {
  ServiceNames names{std::string(identifier) + ".SingleInstance", {}};
  auto path = names.bus_name;
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  // "com.example.my-app" becomes "/com/example/my_app/SingleInstance".
  names.object_path = path.starts_with('/') ? path : "/" + path;
  return names;
}

support::Result<ServiceNames> checked_service_names(std::string_view identifier) {
  auto names = service_names(identifier);
  // g_dbus_is_name also accepts unique names, which start with ":" and are assigned by the bus, so
  // those are refused separately.
  if (!g_dbus_is_name(names.bus_name.c_str()) || g_dbus_is_unique_name(names.bus_name.c_str()))
    return support::fail("invalid D-Bus bus name: " + names.bus_name);
  if (!g_variant_is_object_path(names.object_path.c_str()))
    return support::fail("invalid D-Bus object path: " + names.object_path);
  return names;
}

}  // namespace single_instance
