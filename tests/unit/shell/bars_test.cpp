// The keyboard's way to the bars over a page, with real GTK widgets on the virtual display:
// F6 visits the page and each shown bar in turn, and Tab never leaves the page or the bar
// that has the focus.
#include "shell/bars.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

namespace {

class Bars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // The member initialisers have already made the window and the overlay when this body runs. Each
  // test starts with the focus on the page.
  Bars() {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay));
    page = gtk_button_new_with_label("page");  // stands in for the web view: one focus stop
    gtk_container_add(GTK_CONTAINER(overlay), page);
    wick::contain_bar_focus(overlay, page);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(page);
  }
  // Destroys the overlay, the page and the bars along with the window, so widget pointers from
  // add_bar are no longer valid afterwards.
  ~Bars() override { gtk_widget_destroy(window); }

  // A bar of buttons over the page, shown or not.
  std::vector<GtkWidget*> add_bar(const char* name, int buttons, bool shown) {
    GtkWidget* revealer = gtk_revealer_new();
    gtk_widget_set_name(revealer, name);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    std::vector<GtkWidget*> made;
    for (int i = 0; i < buttons; ++i) {
      made.push_back(gtk_button_new_with_label(name));
      gtk_container_add(GTK_CONTAINER(row), made.back());
    }
    gtk_container_add(GTK_CONTAINER(revealer), row);
    // Without a transition the bar is revealed or hidden at once, and the tests need not run the
    // main loop to wait for an animation.
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), shown);
    gtk_overlay_add_overlay(overlay, revealer);
    // Marks the widgets of a hidden bar visible too; what sets it apart from a shown one is the
    // revealer's reveal-child setting.
    gtk_widget_show_all(revealer);
    return made;
  }

  GtkWidget* focus() const { return gtk_window_get_focus(GTK_WINDOW(window)); }
  // Emits the signal that GTK's Tab key binding emits on a window, so no key event has to be made
  // up.
  void tab(GtkDirectionType direction = GTK_DIR_TAB_FORWARD) { g_signal_emit_by_name(window, "move-focus", direction); }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkOverlay* overlay = GTK_OVERLAY(gtk_overlay_new());
  GtkWidget* page = nullptr;
};

// Forward, the focus goes from the page to notice[0], past the hidden bar to downloads[0], and
// back to the page. Backward from the page it reaches the last shown bar first, and enters it at
// its first button, not its last.
TEST_F(Bars, F6VisitsEachShownBarAndComesBackToThePage) {
  const auto notice = add_bar("notice-bar", 2, true);
  add_bar("hidden-bar", 1, false);
  const auto downloads = add_bar("download-bar", 2, true);
  ASSERT_TRUE(wick::cycle_bar_focus(overlay, page, false));
  EXPECT_EQ(focus(), notice[0]);
  ASSERT_TRUE(wick::cycle_bar_focus(overlay, page, false));
  EXPECT_EQ(focus(), downloads[0]);
  ASSERT_TRUE(wick::cycle_bar_focus(overlay, page, false));
  EXPECT_EQ(focus(), page);
  // Shift+F6 goes the other way round.
  ASSERT_TRUE(wick::cycle_bar_focus(overlay, page, true));
  EXPECT_EQ(focus(), downloads[0]);
}

TEST_F(Bars, F6DoesNothingWithoutAShownBar) {
  add_bar("hidden-bar", 1, false);
  // False reports that there was no bar to go to, and the focus must not have moved.
  EXPECT_FALSE(wick::cycle_bar_focus(overlay, page, false));
  EXPECT_EQ(focus(), page);
}

TEST_F(Bars, TabStaysInThePageAndInTheFocusedBar) {
  const auto bar = add_bar("download-bar", 3, true);
  // The page is a single focus stop, so Tab has nowhere else to go in it, and the shown bar must
  // not catch the focus in either direction.
  tab();
  EXPECT_EQ(focus(), page);
  tab(GTK_DIR_TAB_BACKWARD);
  EXPECT_EQ(focus(), page);

  ASSERT_TRUE(wick::cycle_bar_focus(overlay, page, false));
  // F6 put the focus on bar[0], so three Tabs give 1, 2 and, wrapping round, 0. One step back from
  // there wraps to 2.
  for (GtkWidget* expected : {bar[1], bar[2], bar[0]}) {
    tab();
    EXPECT_EQ(focus(), expected);
  }
  tab(GTK_DIR_TAB_BACKWARD);
  EXPECT_EQ(focus(), bar[2]);
}

TEST_F(Bars, AClosedBarGivesTheFocusBackToThePageOnlyWhenItHadIt) {
  const auto bar = add_bar("find-bar", 1, true);
  // The button's parent is the row, and the row's parent is the revealer.
  GtkWidget* revealer = gtk_widget_get_parent(gtk_widget_get_parent(bar[0]));
  // The bar does not have the focus yet, so this call must leave it where it is; the second call,
  // with the focus on the bar's button, has to move it.
  wick::return_focus_to_page(revealer);
  EXPECT_EQ(focus(), page);
  gtk_widget_grab_focus(bar[0]);
  wick::return_focus_to_page(revealer);
  EXPECT_EQ(focus(), page);
}

TEST_F(Bars, AlertsAndNamesReachAssistiveTechnology) {
  const auto bar = add_bar("download-bar", 1, true);
  wick::announce_as_alert(bar[0], "This page wants to download a.txt");
  // Role and name are read back through ATK, the interface that GTK 3 offers to screen readers.
  AtkObject* accessible = gtk_widget_get_accessible(bar[0]);
  EXPECT_EQ(atk_object_get_role(accessible), ATK_ROLE_ALERT);
  EXPECT_STREQ(atk_object_get_name(accessible), "This page wants to download a.txt");
}

}  // namespace
