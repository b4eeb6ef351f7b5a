/*
 * Moves the keyboard focus between the page and the bars over it, and builds labels that stay
 * within a set size. Two paths share the same helpers: the overlay's "focus" handler handles Tab
 * and the arrows within the page or the focused bar, while `cycle_bar_focus` steps across them. No
 * position is stored; each step reads the window's current focus and collects the visible,
 * sensitive controls afresh, so bars and buttons may come and go between key presses.
 */
#include "shell/bars.h"

#include "support/log.h"
#include "support/signal.h"

#include <algorithm>
#include <vector>

namespace wick {
namespace {

// A revealer's reveal flag is its target state, so a bar sliding out already counts as gone and
// one sliding in already counts as shown.
bool is_shown_bar(GtkWidget* child, GtkWidget* page) {
  return child != page && GTK_IS_REVEALER(child) && gtk_revealer_get_reveal_child(GTK_REVEALER(child)) &&
         gtk_widget_get_visible(child);
}

void collect_focusable(GtkWidget* widget, std::vector<GtkWidget*>& found) {
  // A hidden or insensitive container ends the search here, along with everything inside it, even
  // children that are visible themselves.
  if (!gtk_widget_get_visible(widget) || !gtk_widget_is_sensitive(widget)) return;
  if (gtk_widget_get_can_focus(widget)) found.push_back(widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next)
      collect_focusable(GTK_WIDGET(child->data), found);
    g_list_free(children);
  }
}

std::vector<GtkWidget*> focusable_in(GtkWidget* bar) {
  std::vector<GtkWidget*> found;
  collect_focusable(bar, found);
  return found;
}

// The shown bars that have something to focus, in the overlay's order.
std::vector<GtkWidget*> shown_bars(GtkOverlay* overlay, GtkWidget* page) {
  std::vector<GtkWidget*> bars;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child != nullptr; child = child->next) {
    auto* widget = GTK_WIDGET(child->data);
    if (is_shown_bar(widget, page) && !focusable_in(widget).empty()) bars.push_back(widget);
  }
  g_list_free(children);
  return bars;
}

GtkWidget* focus_of(GtkWidget* widget) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  return GTK_IS_WINDOW(toplevel) ? gtk_window_get_focus(GTK_WINDOW(toplevel)) : nullptr;
}

bool holds(GtkWidget* container, GtkWidget* widget) {
  // `gtk_widget_is_ancestor` is false for a widget and itself, so equality is tested separately.
  return widget != nullptr && (widget == container || gtk_widget_is_ancestor(widget, container));
}

// Tab and the arrows within a bar: from its last control to its first, and back.
gboolean move_within_bar(GtkWidget* bar, GtkDirectionType direction) {
  auto controls = focusable_in(bar);
  if (controls.empty()) return FALSE;
  const bool backwards = direction == GTK_DIR_TAB_BACKWARD || direction == GTK_DIR_UP || direction == GTK_DIR_LEFT;
  const auto at = std::ranges::find(controls, focus_of(bar));
  const auto n = static_cast<std::ptrdiff_t>(controls.size());
  std::ptrdiff_t index =
      at == controls.end() ? (backwards ? n - 1 : 0) : (at - controls.begin() + (backwards ? -1 : 1));
  // The added n keeps the remainder from going negative: with three controls, back from the first
  // gives -1, then 2, the last; forward from the last gives 3, then 0.
  index = (index % n + n) % n;
  gtk_widget_grab_focus(controls[static_cast<std::size_t>(index)]);
  return TRUE;
}

}  // namespace

void contain_bar_focus(GtkOverlay* overlay, GtkWidget* page) {
  // Runs before the overlay's own focus handling, which would walk from the page into the bars
  // in the order of their positions on screen.
  support::connect<gboolean(GtkWidget*, GtkDirectionType)>(
      overlay, "focus", [page](GtkWidget* widget, GtkDirectionType direction) -> gboolean {
        GtkWidget* focused_child = gtk_container_get_focus_child(GTK_CONTAINER(widget));
        // A container's focus child is not necessarily the widget that has the focus, so the
        // window's real focus must lie in it too.
        if (focused_child != nullptr && focused_child != page && holds(focused_child, focus_of(widget)))
          return move_within_bar(focused_child, direction);
        // From the page's last stop the window starts over, at the page's first.
        return gtk_widget_child_focus(page, direction);
      });
}

bool cycle_bar_focus(GtkOverlay* overlay, GtkWidget* page, bool backwards) {
  auto stops = shown_bars(overlay, page);
  if (stops.empty()) return false;
  stops.insert(stops.begin(), page);
  GtkWidget* focus = focus_of(page);
  const auto at = std::ranges::find_if(stops, [focus](GtkWidget* stop) { return holds(stop, focus); });
  const auto n = static_cast<std::ptrdiff_t>(stops.size());
  // With no focus in any stop, the page at index 0 is the starting point: with two bars, forward
  // goes to index 1 and backwards to 2, the last bar.
  std::ptrdiff_t index = at == stops.end() ? 0 : at - stops.begin();
  index = ((index + (backwards ? -1 : 1)) % n + n) % n;
  GtkWidget* next = stops[static_cast<std::size_t>(index)];
  if (next == page) {
    gtk_widget_grab_focus(page);
    support::log::lib().debug("the keyboard focus is back on the page");
  } else {
    gtk_widget_grab_focus(focusable_in(next).front());
    support::log::lib().debug("the keyboard focus moves to the {}", gtk_widget_get_name(next));
  }
  return true;
}

// Call this before the bar is hidden or removed: afterwards the focus is no longer inside it and
// nothing happens. The bar must be a direct child of the overlay.
void return_focus_to_page(GtkWidget* bar) {
  if (!holds(bar, focus_of(bar))) return;
  GtkWidget* overlay = gtk_widget_get_parent(bar);
  if (overlay == nullptr || !GTK_IS_BIN(overlay)) return;
  if (GtkWidget* page = gtk_bin_get_child(GTK_BIN(overlay))) {
    gtk_widget_grab_focus(page);
    support::log::lib().debug("the keyboard focus is back on the page");
  }
}

void announce_as_alert(GtkWidget* widget, const std::string& text) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  atk_object_set_role(accessible, ATK_ROLE_ALERT);
  atk_object_set_name(accessible, text.c_str());
}

void set_accessible_name(GtkWidget* widget, const std::string& name) {
  atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

GtkWidget* bounded_label(std::string_view text, int max_chars, int lines) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_max_width_chars(GTK_LABEL(label), max_chars);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (lines > 1) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // The line limit takes effect only with wrapping and ellipsizing both on.
    gtk_label_set_lines(GTK_LABEL(label), lines);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  } else {
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  }
  // Whether the text was cut is known once the label has its width.
  support::connect<void(GtkWidget*, GdkRectangle*)>(label, "size-allocate", [](GtkWidget* widget, GdkRectangle*) {
    const bool cut = pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(widget)));
    // An existing tooltip marks the text as cut, so the tooltip is changed only when that state
    // flips.
    if (static_cast<bool>(gtk_widget_get_has_tooltip(widget)) != cut) {
      gtk_widget_set_tooltip_text(widget, cut ? gtk_label_get_text(GTK_LABEL(widget)) : nullptr);
    }
  });
  set_bounded_text(label, text);
  return label;
}

void set_bounded_text(GtkWidget* label, std::string_view text) {
  const std::string whole(text);
  gtk_label_set_text(GTK_LABEL(label), whole.c_str());
  // The size handler ignores a change from one cut text to another, so a tooltip already set is
  // renewed here or it would keep the old text.
  if (gtk_widget_get_has_tooltip(label)) gtk_widget_set_tooltip_text(label, whole.c_str());
}

}  // namespace wick
