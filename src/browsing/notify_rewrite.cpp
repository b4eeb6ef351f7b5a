/*
 * Unpacks the arguments, rebuilds actions and hints entry by entry, and packs everything into a
 * new tuple; the incoming variant is only read.
 */
#include "browsing/notify_rewrite.h"

#include "support/notification_text.h"

#include <string>

namespace browsing {

support::GVariantPtr as_app_notification(GVariant* arguments, std::string_view app_name,
                                         std::string_view desktop_entry) {
  // g_variant_get needs a value of the matching type, so this check comes first.
  if (arguments == nullptr || !g_variant_is_of_type(arguments, G_VARIANT_TYPE(kNotifyArguments))) return nullptr;
  const char *summary = nullptr, *body = nullptr;
  guint32 replaces = 0;
  gint32 timeout = 0;
  GVariantIter* actions = nullptr;
  GVariantIter* hints = nullptr;
  // Strings fetched with & stay inside `arguments` and are not freed; the two nullptrs skip the
  // old app name and icon.
  g_variant_get(arguments, "(&su&s&s&sasa{sv}i)", nullptr, &replaces, nullptr, &summary, &body, &actions, &hints,
                &timeout);

  GVariantBuilder action_list;
  g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
  const char *key = nullptr, *label = nullptr;
  // Keys and labels alternate in one flat list; a last key without a label is dropped.
  while (g_variant_iter_next(actions, "&s", &key) && g_variant_iter_next(actions, "&s", &label)) {
    g_variant_builder_add(&action_list, "s", key);
    g_variant_builder_add(&action_list, "s", std::string_view(key) == "default" ? "Open" : label);
  }
  g_variant_iter_free(actions);

  const std::string entry(desktop_entry);
  GVariantBuilder hint_list;
  g_variant_builder_init(&hint_list, G_VARIANT_TYPE("a{sv}"));
  const char* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(hints, "{&sv}", &name, &value)) {
    // Skipped here so that the one added after the loop is the only desktop-entry.
    if (std::string_view(name) != "desktop-entry") g_variant_builder_add(&hint_list, "{sv}", name, value);
    g_variant_unref(value);
  }
  g_variant_iter_free(hints);
  g_variant_builder_add(&hint_list, "{sv}", "desktop-entry", g_variant_new_string(entry.c_str()));

  // The worker's text is the page's, under the same rules as the page's own notifications.
  const auto title = support::notification_summary(summary);
  const auto text = support::notification_body(body);
  // g_variant_new consumes both builders and returns a floating reference, which the sink turns
  // into the one the pointer owns.
  return support::GVariantPtr(
      g_variant_ref_sink(g_variant_new("(susssasa{sv}i)", std::string(app_name).c_str(), replaces, entry.c_str(),
                                       title.c_str(), text.c_str(), &action_list, &hint_list, timeout)));
}

}  // namespace browsing
