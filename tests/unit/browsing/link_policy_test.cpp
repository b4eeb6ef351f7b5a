#include "browsing/link_policy.h"

#include <gtest/gtest.h>

namespace browsing {
namespace {

const LinkRules kRules{"https://app.vantle.test", {"vantle"}};

struct Case {
  const char* uri;
  bool link_clicked, user_gesture, form;
  Route app_window, popup;
};

TEST(LinkPolicy, NavigationsInsideAView) {
  // A redirect or a script never counts as a click (the glue says so), so a sign-in that
  // walks through an identity provider stays.
  const Case cases[] = {
      {"https://app.vantle.test/inbox", true, true, false, Route::stay, Route::stay},
      {"https://APP.vantle.test:443/x", true, true, false, Route::stay, Route::stay},
      {"https://idp.example/login", true, true, false, Route::open_outside, Route::stay},
      {"https://idp.example/login", false, false, false, Route::stay, Route::stay},
      {"https://idp.example/login", false, true, true, Route::stay, Route::stay},
      {"http://app.vantle.test/", true, true, false, Route::open_outside, Route::stay},
      {"https://app.vantle.test:8443/", true, true, false, Route::open_outside, Route::stay},
      {"mailto:someone@example.com", true, true, false, Route::open_outside, Route::open_outside},
      {"tel:+4912345", false, true, false, Route::open_outside, Route::open_outside},
      {"mailto:someone@example.com", false, false, false, Route::refuse, Route::refuse},
      {"vantle://open/c/42", true, true, false, Route::app_link, Route::app_link},
      {"vantle://open/c/42", false, false, false, Route::app_link, Route::app_link},
      {"file:///etc/passwd", true, true, false, Route::refuse, Route::refuse},
      {"file:///etc/passwd", false, false, false, Route::refuse, Route::refuse},
      // The engine decides about data: (a download, a frame); the document check keeps it off
      // the top level.
      {"data:text/html,<b>x</b>", true, true, false, Route::stay, Route::stay},
      {"data:text/html,<b>x</b>", false, false, false, Route::stay, Route::stay},
      {"zoom-meeting:join?id=1", true, true, false, Route::refuse, Route::refuse},
      {"about:blank", false, false, false, Route::stay, Route::stay},
      {"blob:https://app.vantle.test/0b1d", true, true, false, Route::stay, Route::stay},
      {"wick://localhost/", false, false, false, Route::stay, Route::stay},
      {"not a url", true, true, false, Route::refuse, Route::refuse},
  };
  for (const auto& c : cases) {
    const Navigation navigation{c.uri, c.link_clicked, c.user_gesture, c.form};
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
    const Navigation navigation{c.uri, c.link_clicked, true, c.form};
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
  EXPECT_TRUE(needs_window_features({"https://idp.example/a", false, true, false}));
  EXPECT_TRUE(needs_window_features({"http://app.vantle.test/a", false, false, false}));
  EXPECT_FALSE(needs_window_features({"https://idp.example/a", true, true, false}));
  EXPECT_FALSE(needs_window_features({"https://idp.example/a", false, true, true}));
  EXPECT_FALSE(needs_window_features({"", false, true, false}));
  EXPECT_FALSE(needs_window_features({"mailto:a@b.example", false, true, false}));
}

}  // namespace
}  // namespace browsing
