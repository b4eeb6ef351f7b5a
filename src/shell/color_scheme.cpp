/*
 * Keeps GTK's dark-theme property in step with the desktop through asynchronous D-Bus calls. The
 * constructor saves GTK's current value and requests the session bus; with a bus the portal is
 * subscribed to and then read, and without one, or when that read fails, the GNOME setting is
 * followed instead. Both routes end in apply, which combines the desktop's answer with the saved
 * value. Callbacks get a bare pointer to the object, so the asynchronous completions check for
 * cancellation before they touch it.
 */
#include "shell/color_scheme.h"

#include "support/log.h"
#include "support/signal.h"

#include <gtk/gtk.h>

namespace wick {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr guint32 kPortalPrefersDark = 1;  // 0: no preference, 2: prefers light

constexpr char kGnomeSchema[] = "org.gnome.desktop.interface";

// A null error gives false, so a successful finish passes this check.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The portal's Read wraps the value in one variant more than ReadOne; old portals wrap twice.
GVariant* unwrapped(GVariant* value) {
  // Consumes the caller's reference and returns one the caller must release. The inner value comes
  // with its own reference, so the outer layer can go first; a uint32 wrapped twice takes two
  // turns.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

DesktopColorScheme::DesktopColorScheme() : cancellable_(support::GRef<GCancellable>::adopt(g_cancellable_new())) {
  gboolean prefer_dark = FALSE;
  // Read before anything is applied: apply writes this same property, so a later read could return
  // the desktop's choice instead of the user's.
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  user_prefers_dark_ = prefer_dark != FALSE;
  g_bus_get(
      G_BUS_TYPE_SESSION, cancellable_.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        support::GErrorPtr error;
        auto bus = support::GRef<GDBusConnection>::adopt(g_bus_get_finish(result, support::out(error)));
        // Cancellation means the destructor has run, so this return must come before data is used.
        if (cancelled(error.get())) return;
        auto* self = static_cast<DesktopColorScheme*>(data);
        if (!bus) return self->follow_gnome_setting();
        self->ask_portal(bus.get());
      },
      this);
}

DesktopColorScheme::~DesktopColorScheme() {
  g_cancellable_cancel(cancellable_.get());
  // A non-zero subscription implies that bus_ is set, since ask_portal stores the bus first.
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopColorScheme::ask_portal(GDBusConnection* bus) {
  bus_ = support::GRef<GDBusConnection>::ref(bus);
  // Listening first, so a change made while the value is read is not missed.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
        const char* space = nullptr;
        const char* key = nullptr;
        GVariant* value = nullptr;
        // g_variant_get needs a format that matches the value's type, so a signal of another shape
        // is dropped first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        // The & makes space and key point into parameters, while value is a new reference that
        // both branches below must give up.
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        // The subscription matches only the namespace, the signal's first argument, so other
        // appearance keys arrive here too.
        if (g_strcmp0(key, kColorScheme) == 0)
          static_cast<DesktopColorScheme*>(data)->take_portal_value(unwrapped(value));
        else
          g_variant_unref(value);
      },
      this, nullptr);
  // Read, not ReadOne: every portal version has it.
  g_dbus_connection_call(
      bus, kPortalName, kPortalPath, kSettingsInterface, "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        support::GErrorPtr error;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, support::out(error));
        if (cancelled(error.get())) return;
        auto* self = static_cast<DesktopColorScheme*>(data);
        if (reply == nullptr) {
          // No portal, or one without the appearance settings.
          support::log::lib().debug("the settings portal has no colour scheme: {}", error->message);
          return self->follow_gnome_setting();
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        self->take_portal_value(unwrapped(value));
      },
      this);
}

void DesktopColorScheme::take_portal_value(GVariant* value) {
  const support::GVariantPtr owned(value);
  // A null or differently typed value leaves the current theme as it is; owned still releases it.
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return;
  apply(g_variant_get_uint32(value) == kPortalPrefersDark, "the settings portal");
}

void DesktopColorScheme::follow_gnome_setting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  // Looked up by hand because creating GSettings for a schema that is not installed aborts the
  // program; so does reading a key the schema lacks.
  GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(source, kGnomeSchema, TRUE) : nullptr;
  if (schema == nullptr) return;
  const bool has_key = g_settings_schema_has_key(schema, kColorScheme) != FALSE;
  if (has_key) gnome_ = support::GRef<GSettings>::adopt(g_settings_new_full(schema, nullptr, nullptr));
  g_settings_schema_unref(schema);
  if (!gnome_) return;
  auto read = [this](GSettings* settings, const gchar*) {
    const support::GChars scheme(g_settings_get_string(settings, kColorScheme));
    apply(g_strcmp0(scheme.get(), "prefer-dark") == 0, "GNOME's setting");
  };
  // GSettings reports changes of a key only after it has been read with a handler connected, so
  // the first read must follow this.
  support::connect<void(GSettings*, const gchar*)>(gnome_.get(), "changed::color-scheme", read);
  read(gnome_.get(), kColorScheme);
}

void DesktopColorScheme::apply(bool dark, const char* source) const {
  support::log::lib().info("the desktop prefers the {} style ({})", dark ? "dark" : "light", source);
  // The user's dark preference wins over a light desktop: dark false with user_prefers_dark_ true
  // still sets TRUE.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark || user_prefers_dark_, nullptr);
}

}  // namespace wick
