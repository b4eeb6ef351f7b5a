/*
 * Searches a web view's page from a bar laid over it. The first open() builds the widgets through
 * make(), then search() hands the entry's text to the view's find controller, as each later edit
 * does. The controller answers by signals that end in show_count(), so the count appears some time
 * after the search starts. Closing keeps the words in the entry, and the next open() searches for
 * them again.
 */
#include "browsing/find_bar.h"

#include "shell/bars.h"
#include "support/log.h"
#include "support/signal.h"

#include <fmt/format.h>

namespace browsing {
namespace {

// Wrapping takes the next match after the last one back to the first. The search and the count
// share these options, so the number shown agrees with the matches stepped through.
constexpr auto kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* name) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, name);
  wick::set_accessible_name(button, name);
  return button;
}

std::string count_text(guint matches) {
  if (matches == 0) return "No matches";
  return matches == 1 ? "1 match" : fmt::format("{} matches", matches);
}

}  // namespace

// A revealer without a parent was already taken out of the overlay, as when the window's widgets
// went first; only one still in place is destroyed here.
FindBar::~FindBar() {
  if (revealer_ && gtk_widget_get_parent(revealer_.get()) != nullptr) gtk_widget_destroy(revealer_.get());
}

// Needs the view to sit directly in a GtkOverlay; otherwise revealer_ stays null and the next
// open() tries again. open() calls this only while revealer_ is null, as a second full run would
// connect the finder's signals twice.
void FindBar::make() {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_));
  if (parent == nullptr || !GTK_IS_OVERLAY(parent)) return;
  const auto weak = weak_from_this();
  finder_ = webkit_web_view_get_find_controller(view_);
  support::connect<void(WebKitFindController*, guint)>(finder_, "counted-matches",
                                                       [weak](WebKitFindController*, guint matches) {
                                                         if (auto bar = weak.lock()) bar->show_count(matches);
                                                       });
  support::connect<void(WebKitFindController*)>(finder_, "failed-to-find-text", [weak](WebKitFindController*) {
    if (auto bar = weak.lock()) bar->show_count(0);
  });

  revealer_ = support::GRef<GtkWidget>::ref(gtk_revealer_new());
  GtkWidget* revealer = revealer_.get();
  gtk_widget_set_name(revealer, "find-bar");
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_widget_set_halign(revealer, GTK_ALIGN_END);
  gtk_widget_set_valign(revealer, GTK_ALIGN_START);
  gtk_widget_set_margin_end(revealer, 16);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  wick::set_accessible_name(row, "Find in page");
  entry_ = gtk_search_entry_new();
  wick::set_accessible_name(entry_, "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  count_ = gtk_label_new(nullptr);
  // Keeps the buttons from shifting as the count changes: 11 characters hold up to "999 matches".
  gtk_label_set_width_chars(GTK_LABEL(count_), 11);
  gtk_label_set_xalign(GTK_LABEL(count_), 0);
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match");
  GtkWidget* done = icon_button("window-close-symbolic", "Close the find bar");
  for (GtkWidget* part : {entry_, count_, previous, next, done})
    gtk_box_pack_start(GTK_BOX(row), part, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame), row);
  gtk_container_add(GTK_CONTAINER(revealer), frame);

  support::connect<void(GtkEditable*)>(entry_, "changed", [weak](GtkEditable* editable) {
    if (auto bar = weak.lock()) bar->search(gtk_entry_get_text(GTK_ENTRY(editable)));
  });
  // Enter finds the next match, Shift+Enter the previous one (before the entry's own Enter).
  support::connect<gboolean(GtkWidget*, GdkEventKey*)>(
      entry_, "key-press-event", [weak](GtkWidget*, GdkEventKey* event) -> gboolean {
        const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
        auto bar = weak.lock();
        // FALSE passes the key on to the entry, so ordinary typing still works.
        if (!enter || !bar) return FALSE;
        bar->find_next((event->state & GDK_SHIFT_MASK) != 0);
        return TRUE;
      });
  support::connect<void(GtkSearchEntry*)>(entry_, "stop-search", [weak](GtkSearchEntry*) {
    if (auto bar = weak.lock()) bar->close();
  });
  // Escape on the bar's buttons closes it too.
  support::connect<gboolean(GtkWidget*, GdkEventKey*)>(revealer, "key-press-event",
                                                       [weak](GtkWidget*, GdkEventKey* event) -> gboolean {
                                                         auto bar = weak.lock();
                                                         if (event->keyval != GDK_KEY_Escape || !bar) return FALSE;
                                                         bar->close();
                                                         return TRUE;
                                                       });
  for (auto [button, backwards] : {std::pair{previous, true}, std::pair{next, false}})
    support::connect<void(GtkButton*)>(button, "clicked", [weak, backwards](GtkButton*) {
      if (auto bar = weak.lock()) bar->find_next(backwards);
    });
  support::connect<void(GtkButton*)>(done, "clicked", [weak](GtkButton*) {
    if (auto bar = weak.lock()) bar->close();
  });

  // A new revealer keeps its child hidden, so even after show_all the bar is out of sight until
  // open() reveals it.
  gtk_overlay_add_overlay(GTK_OVERLAY(parent), revealer);
  gtk_widget_show_all(revealer);
}

// Tells the state asked for, not the animation's: false as soon as close() starts the slide.
bool FindBar::is_open() const { return revealer_ && gtk_revealer_get_reveal_child(GTK_REVEALER(revealer_.get())); }

void FindBar::open() {
  if (!revealer_) make();
  if (!revealer_) return;
  if (!is_open()) support::log::lib().debug("the find bar opens");
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), TRUE);
  gtk_widget_grab_focus(entry_);  // selects the words already there
  search(gtk_entry_get_text(GTK_ENTRY(entry_)));
}

void FindBar::close() {
  // Also covers a bar that was never made, whose finder_ is still null.
  if (!is_open()) return;
  wick::return_focus_to_page(revealer_.get());
  gtk_revealer_set_reveal_child(GTK_REVEALER(revealer_.get()), FALSE);
  webkit_find_controller_search_finish(finder_);
  support::log::lib().debug("the find bar closes");
}

// With the bar closed or its entry empty there is no search to step through, so this opens the bar
// and ignores the direction.
void FindBar::find_next(bool backwards) {
  if (!is_open() || *gtk_entry_get_text(GTK_ENTRY(entry_)) == '\0') return open();
  if (backwards)
    webkit_find_controller_search_previous(finder_);
  else
    webkit_find_controller_search_next(finder_);
}

void FindBar::search(const std::string& text) {
  // No count is asked for empty text, so the old count and error style have to be cleared here.
  if (text.empty()) {
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(GTK_LABEL(count_), "");
    gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
    return;
  }
  // The search marks the matches, while the count is a separate request answered later through
  // "counted-matches"; the old count stays on the label until then. G_MAXUINT leaves both
  // practically unlimited.
  webkit_find_controller_search(finder_, text.c_str(), kFindOptions, G_MAXUINT);
  webkit_find_controller_count_matches(finder_, text.c_str(), kFindOptions, G_MAXUINT);
}

void FindBar::show_count(guint matches) {
  // A count for words the bar no longer holds (typed over since) is not shown.
  const char* asked = webkit_find_controller_get_search_text(finder_);
  // If the user empties the entry while "cat" is being counted, "cat" differs from "" and the late
  // answer leaves the label blank.
  if (asked == nullptr || g_strcmp0(asked, gtk_entry_get_text(GTK_ENTRY(entry_))) != 0) return;
  gtk_label_set_text(GTK_LABEL(count_), count_text(matches).c_str());
  auto* style = gtk_widget_get_style_context(entry_);
  if (matches == 0)
    gtk_style_context_add_class(style, "error");
  else
    gtk_style_context_remove_class(style, "error");
  support::log::lib().debug("the find bar shows {}", count_text(matches));
}

}  // namespace browsing
