/*
 * Checks the page shown when a server can't be reached and the growing pauses between retries. An
 * unreachable_for function turns the cause into a detail sentence and a retrying flag, and
 * render_offline_page puts these and the failed address into HTML.
 */
#include "browsing/offline_page.h"
#include "browsing/backoff.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace browsing {
namespace {

TEST(OfflinePage, SaysWhatHappenedAndRunsNoScript) {
  const auto page =
      render_offline_page(unreachable_for("app.vantle.test", UnreachableKind::refused), "https://app.vantle.test/c/42");
  EXPECT_NE(page.find("<h1>Vantle can&#39;t be reached</h1>"), std::string::npos);
  EXPECT_NE(page.find("<p>app.vantle.test refused the connection.</p>"), std::string::npos);
  EXPECT_NE(page.find("Retrying…"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"https://app.vantle.test/c/42\">Try again now</a>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // No placeholder of the template may be left unfilled.
  EXPECT_EQ(page.find("{{"), std::string::npos);
}

// The address contains "{{detail}}" itself, and it must come out literally: inserted values are
// not searched for placeholders again.
TEST(OfflinePage, EscapesEverythingFromTheFailedAddress) {
  const std::string hostile = "https://x.test/\"><script>alert(1)</script>{{detail}}'";
  const auto page = render_offline_page(unreachable_for("<b>x</b>", UnreachableKind::name_not_found), hostile);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;{{detail}}&#39;"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;x&lt;/b&gt; could not be found."), std::string::npos);
}

TEST(OfflinePage, Reasons) {
  EXPECT_EQ(unreachable_for("h", UnreachableKind::timed_out).detail, "h took too long to answer.");
  EXPECT_EQ(unreachable_for("h", UnreachableKind::secure_connection_failed).detail,
            "The secure connection to h failed.");
  // With no host to name, the sentence falls back to "The server".
  EXPECT_EQ(unreachable_for("", UnreachableKind::refused).detail, "The server refused the connection.");
  EXPECT_EQ(unreachable_for_status("h", 503).detail, "h is unavailable at the moment (503 Service Unavailable).");
  EXPECT_TRUE(unreachable_for_status("h", 502).retrying);

  // Two faults are set, but the sentence gives only the unknown authority. A certificate fault
  // also turns retrying off, which removes "Retrying" from the page and marks its body as stopped.
  const auto certificate = unreachable_for_certificate("h", G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_EXPIRED);
  EXPECT_FALSE(certificate.retrying);
  EXPECT_EQ(certificate.detail,
            "h presented a certificate that is not trusted: it is not signed by an authority this computer trusts. "
            "Nothing was sent to it.");
  const auto page = render_offline_page(certificate, "https://h/");
  EXPECT_EQ(page.find("Retrying"), std::string::npos);
  EXPECT_NE(page.find("<body class=\"stopped\">"), std::string::npos);
}

TEST(Backoff, DoublesUpToAMinuteAndStartsOver) {
  Backoff backoff;
  std::vector<long> delays;
  for (int i = 0; i < 9; ++i) delays.push_back(static_cast<long>(backoff.next().count()));
  // After 32 the doubled value would be 64, so it is held at 60 from the seventh call on.
  EXPECT_EQ(delays, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  backoff.reset();
  EXPECT_EQ(backoff.next().count(), 1);
}

}  // namespace
}  // namespace browsing
