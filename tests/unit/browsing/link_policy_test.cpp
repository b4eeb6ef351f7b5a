#include "browsing/link_policy.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

const LinkRules kRules{"https://app.vantle.test", {"vantle"}};

struct PolicyCase {
  const char* uri;
  bool link_clicked, form;
  Route app_window, popup;
};

TEST(LinkPolicy, NavigationsInsideAView) {
  // A redirect, or a script's click on a link, never counts as the user's click (the glue
  // says so), so a sign-in that walks through an identity provider stays. Whether the user
  // asked for what starts outside the page is the glue's to check.
  const PolicyCase cases[] = {
      {"https://app.vantle.test/inbox", true, false, Route::stay, Route::stay},
      {"https://APP.vantle.test:443/x", true, false, Route::stay, Route::stay},
      {"https://idp.example/login", true, false, Route::open_outside, Route::stay},
      {"https://idp.example/login", false, false, Route::stay, Route::stay},
      {"https://idp.example/login", false, true, Route::stay, Route::stay},
      {"http://app.vantle.test/", true, false, Route::open_outside, Route::stay},
      {"https://app.vantle.test:8443/", true, false, Route::open_outside, Route::stay},
      {"mailto:someone@example.com", true, false, Route::open_outside, Route::open_outside},
      {"tel:+4912345", false, false, Route::open_outside, Route::open_outside},
      {"vantle://open/c/42", true, false, Route::app_link, Route::app_link},
      {"vantle://open/c/42", false, false, Route::app_link, Route::app_link},
      {"file:///etc/passwd", true, false, Route::refuse, Route::refuse},
      {"file:///etc/passwd", false, false, Route::refuse, Route::refuse},
      // The engine decides about data: (a download, a frame); the document check keeps it off
      // the top level.
      {"data:text/html,<b>x</b>", true, false, Route::stay, Route::stay},
      {"data:text/html,<b>x</b>", false, false, Route::stay, Route::stay},
      {"zoom-meeting:join?id=1", true, false, Route::refuse, Route::refuse},
      {"about:blank", false, false, Route::stay, Route::stay},
      {"blob:https://app.vantle.test/0b1d", true, false, Route::stay, Route::stay},
      {"wick://localhost/", false, false, Route::stay, Route::stay},
      {"not a url", true, false, Route::refuse, Route::refuse},
  };
  for (const auto& c : cases) {
    const Navigation navigation{c.uri, c.link_clicked, c.form};
    EXPECT_EQ(route_in_view(kRules, navigation, true), c.app_window) << c.uri << " clicked=" << c.link_clicked;
    EXPECT_EQ(route_in_view(kRules, navigation, false), c.popup) << c.uri << " clicked=" << c.link_clicked;
  }
}

TEST(LinkPolicy, NewWindows) {
  struct NewWindow {
    const char* uri;
    bool link_clicked, form, features;
    Route route;
  };
  const NewWindow cases[] = {
      // target=_blank links never open a window of the app's own.
      {"https://idp.example/help", true, false, false, Route::open_outside},
      {"https://idp.example/help", true, false, true, Route::open_outside},
      {"https://app.vantle.test/doc", true, false, false, Route::stay},
      // window.open: a sign-in pop-up asks for a size; without one it is a tab elsewhere.
      {"https://idp.example/authorize", false, false, true, Route::popup},
      {"https://app.vantle.test/auth", false, false, true, Route::popup},
      {"https://idp.example/page", false, false, false, Route::open_outside},
      {"https://app.vantle.test/page", false, false, false, Route::stay},
      {"", false, false, false, Route::popup},
      {"about:blank", false, false, true, Route::popup},
      // A form posted into a new window cannot be replayed anywhere else.
      {"https://idp.example/post", false, true, false, Route::popup},
      {"mailto:a@b.example", true, false, false, Route::open_outside},
      {"vantle://open/x", false, false, true, Route::app_link},
      {"file:///etc/passwd", true, false, false, Route::refuse},
      {"data:text/html,x", false, false, true, Route::refuse},
      {"wick://localhost/", false, false, true, Route::refuse},
  };
  for (const auto& c : cases) {
    const Navigation navigation{c.uri, c.link_clicked, c.form};
    EXPECT_EQ(route_new_window(kRules, navigation, c.features), c.route) << c.uri;
  }
}

TEST(LinkPolicy, DataDocumentsNeverShowAtTheTop) {
  EXPECT_TRUE(refused_as_document("data:text/html,<script>x</script>"));
  EXPECT_TRUE(refused_as_document("DATA:text/plain,x"));
  EXPECT_FALSE(refused_as_document("https://app.vantle.test/"));
  EXPECT_FALSE(refused_as_document("blob:https://app.vantle.test/0b1d"));
}

TEST(LinkPolicy, OnlyWindowOpenToAWebPageWaitsForTheFeatures) {
  EXPECT_TRUE(needs_window_features({"https://idp.example/a", false, false}));
  EXPECT_TRUE(needs_window_features({"http://app.vantle.test/a", false, false}));
  EXPECT_FALSE(needs_window_features({"https://idp.example/a", true, false}));
  EXPECT_FALSE(needs_window_features({"https://idp.example/a", false, true}));
  EXPECT_FALSE(needs_window_features({"", false, false}));
  EXPECT_FALSE(needs_window_features({"mailto:a@b.example", false, false}));
}

}  // namespace
}  // namespace browsing
