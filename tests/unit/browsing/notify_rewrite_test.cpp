// The engine's own notification calls, made the app's.
#include "browsing/notify_rewrite.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

// Prints without type annotations, so the expected text shows plain values.
std::string printed(GVariant* value) {
  support::GChars text(g_variant_print(value, FALSE));
  return text.get();
}

// The replaced id, title, body, "reply" action and image path pass through; the application name,
// icon, label of "default" and desktop entry change. The new desktop entry comes last in the
// dictionary, and the text comparison depends on that order.
TEST(NotifyRewrite, TheEnginesCallGetsTheAppsNameIconEntryAndLabel) {
  support::GVariantPtr engines(g_variant_ref_sink(
      g_variant_parse(G_VARIANT_TYPE(kNotifyArguments),
                      "('vantle-desktop', 7, '', 'from-sw', 'sw body', ['default', 'Acknowledge', 'reply', 'Reply'], "
                      "{'desktop-entry': <'org.webkit.app-6a2d'>, 'image-path': <'/tmp/icon.png'>}, -1)",
                      nullptr, nullptr, nullptr)));
  ASSERT_TRUE(engines);
  const auto rewritten = as_app_notification(engines.get(), "Vantle", "io.vantle.desktop");
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(printed(rewritten.get()),
            "('Vantle', 7, 'io.vantle.desktop', 'from-sw', 'sw body', ['default', 'Open', 'reply', 'Reply'], "
            "{'image-path': <'/tmp/icon.png'>, 'desktop-entry': <'io.vantle.desktop'>}, -1)");

  // A worker's text is the page's: its markup reaches the service as text, and a long title
  // is cut.
  support::GVariantPtr marked(g_variant_ref_sink(
      g_variant_new(kNotifyArguments, "vantle-desktop", 0u, "", std::string(300, 'T').c_str(),
                    "<b>bold</b> <a href='https://x'>link</a> <img src='file:///etc/passwd'/>", nullptr, nullptr, -1)));
  const auto escaped = as_app_notification(marked.get(), "Vantle", "io.vantle.desktop");
  ASSERT_TRUE(escaped);
  const char *title = nullptr, *body = nullptr;
  // The "&s" formats lend strings that belong to the variant: title and body are not freed and are
  // valid only while "escaped" lives.
  g_variant_get(escaped.get(), "(&su&s&s&sasa{sv}i)", nullptr, nullptr, nullptr, &title, &body, nullptr, nullptr,
                nullptr);
  EXPECT_EQ(std::string(body),
            "&lt;b&gt;bold&lt;/b&gt; &lt;a href=&apos;https://x&apos;&gt;link&lt;/a&gt; "
            "&lt;img src=&apos;file:///etc/passwd&apos;/&gt;");
  // The limit counts characters, not bytes: 300 letters come out as 200.
  EXPECT_EQ(g_utf8_strlen(title, -1), 200);

  // Arguments of another type, here a lone number, give an empty result instead of a rewritten
  // call.
  support::GVariantPtr other(g_variant_ref_sink(g_variant_new("(u)", 7u)));
  EXPECT_FALSE(as_app_notification(other.get(), "Vantle", "io.vantle.desktop"));
}

}  // namespace
}  // namespace browsing
