// The desktop's colour scheme reaching GTK where no settings portal answers (the test's private
// bus has none): GNOME's own setting, kept here in GSettings' memory backend.
#include "shell/color_scheme.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

bool gtk_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// Runs the loop until `done` holds or a generous time-out passes.
template <class Done>
bool spin_until(Done done) {
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(DesktopColorScheme, FollowsGnomesSettingLiveWhereNoPortalAnswers) {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (schema == nullptr || !g_settings_schema_has_key(schema, "color-scheme")) GTEST_SKIP() << "no GNOME schema";
  g_settings_schema_unref(schema);
  auto gnome = support::GRef<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
  g_settings_set_string(gnome.get(), "color-scheme", "prefer-dark");

  const wick::DesktopColorScheme scheme;
  EXPECT_TRUE(spin_until(gtk_prefers_dark));
  g_settings_set_string(gnome.get(), "color-scheme", "prefer-light");
  EXPECT_TRUE(spin_until([] { return !gtk_prefers_dark(); }));
  g_settings_set_string(gnome.get(), "color-scheme", "prefer-dark");
  EXPECT_TRUE(spin_until(gtk_prefers_dark));
}

}  // namespace
