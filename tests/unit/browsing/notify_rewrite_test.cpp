// The engine's own notification calls, made the app's.
#include "browsing/notify_rewrite.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

std::string printed(GVariant* value) {
  support::GChars text(g_variant_print(value, FALSE));
  return text.get();
}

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

  // A call the app made itself comes out as it went in.
  EXPECT_EQ(printed(as_app_notification(rewritten.get(), "Vantle", "io.vantle.desktop").get()),
            printed(rewritten.get()));

  support::GVariantPtr other(g_variant_ref_sink(g_variant_new("(u)", 7u)));
  EXPECT_FALSE(as_app_notification(other.get(), "Vantle", "io.vantle.desktop"));
}

}  // namespace
}  // namespace browsing
