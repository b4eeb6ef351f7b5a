/*
 * Shows one notice at a time over a page, as a card that slides in at the top with a text,
 * optional progress and buttons. The first show_notice for an overlay builds the widgets and their
 * state and attaches the state to the overlay; later notices refill the same widgets, and
 * hide_notice only slides them away. Clicks and Escape are posted to the loop with a copy of the
 * current handler, so a handler may itself show or hide a notice.
 */
#include "shell/notice_bar.h"

#include "shell/bars.h"
#include "shell/ui_thread.h"
#include "support/log.h"
#include "support/signal.h"

#include <algorithm>

namespace wick {
namespace {

constexpr char kBarKey[] = "wick-notice-bar";
// How often a bar whose progress is unknown moves.
constexpr guint kPulseMilliseconds = 100;

// Deleted with the overlay's object data. Signal handlers keep its address, so it is never copied
// or moved.
struct NoticeBar {
  GtkWidget* revealer = nullptr;  // the widgets belong to the overlay
  GtkWidget* card = nullptr;
  GtkWidget* text = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* buttons = nullptr;
  std::vector<Notice::Action> actions;  // the buttons' keys and labels
  std::optional<std::string> escape_action;
  Window::NoticeHandler on_action;
  guint pulse = 0;  // the pulsing timer's source, while one runs

  ~NoticeBar() { stop_pulsing(); }

  void stop_pulsing() {
    // The id is zeroed as it is used, so a second call does nothing; GLib complains about removing
    // a source that is gone.
    if (pulse != 0) g_source_remove(std::exchange(pulse, 0));
  }
};

// Null until the overlay has had its first notice.
NoticeBar* bar_of(GtkOverlay* overlay) {
  return static_cast<NoticeBar*>(g_object_get_data(G_OBJECT(overlay), kBarKey));
}

NoticeBar& make_bar(GtkOverlay* overlay) {
  auto* bar = new NoticeBar();
  bar->revealer = gtk_revealer_new();
  gtk_widget_set_name(bar->revealer, "notice-bar");
  // At the top edge: the bottom one is the download bar's.
  gtk_revealer_set_transition_type(GTK_REVEALER(bar->revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  gtk_widget_set_halign(bar->revealer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(bar->revealer, GTK_ALIGN_START);
  GtkWidget* frame = bar->card = gtk_frame_new(nullptr);
  // The theme's in-app notification look: a raised card over the page.
  gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  // The text names a version the update server chose: two lines at most.
  bar->text = bounded_label("", 60, 2);
  bar->progress = gtk_progress_bar_new();
  gtk_widget_set_size_request(bar->progress, 200, -1);
  gtk_widget_set_valign(bar->progress, GTK_ALIGN_CENTER);
  // Keeps the show_all below from showing it; set_progress alone decides that.
  gtk_widget_set_no_show_all(bar->progress, TRUE);
  bar->buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  for (GtkWidget* part : {bar->text, bar->progress, bar->buttons})
    gtk_box_pack_start(GTK_BOX(row), part, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(frame), row);
  gtk_container_add(GTK_CONTAINER(bar->revealer), frame);
  // Escape answers the notice where closing it is an answer.
  support::connect<gboolean(GtkWidget*, GdkEventKey*)>(
      bar->revealer, "key-press-event", [bar](GtkWidget*, GdkEventKey* event) -> gboolean {
        // Anything not answered here travels on to other handlers. A hidden notice has no
        // on_action, so Escape is left alone then too.
        if (event->keyval != GDK_KEY_Escape || !bar->escape_action || !bar->on_action) return FALSE;
        return_focus_to_page(bar->revealer);
        ui::post([handler = bar->on_action, key = *bar->escape_action] { handler(key); });
        return TRUE;
      });
  gtk_overlay_add_overlay(overlay, bar->revealer);
  // The revealer is visible now but keeps its child folded away until show_notice reveals it.
  gtk_widget_show_all(bar->revealer);
  g_object_set_data_full(G_OBJECT(overlay), kBarKey, bar, [](gpointer data) { delete static_cast<NoticeBar*>(data); });
  return *bar;
}

// Order counts: the same actions in another order are a different set.
bool same_actions(const std::vector<Notice::Action>& a, const std::vector<Notice::Action>& b) {
  return std::ranges::equal(
      a, b, [](const Notice::Action& x, const Notice::Action& y) { return x.key == y.key && x.label == y.label; });
}

void set_buttons(NoticeBar& bar, const std::vector<Notice::Action>& actions) {
  // A notice updated only in its text or progress keeps its buttons, so one that has the focus or
  // is being pressed is not destroyed under the user.
  if (same_actions(bar.actions, actions)) return;
  bar.actions = actions;
  GList* old = gtk_container_get_children(GTK_CONTAINER(bar.buttons));
  for (GList* child = old; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  for (const auto& action : actions) {
    GtkWidget* button = gtk_button_new_with_label(action.label.c_str());
    // The handler runs on a later turn: it may replace the notice, and with it this button.
    support::connect<void(GtkButton*)>(button, "clicked", [&bar, key = action.key](GtkButton*) {
      // on_action is read at the time of the click: a button kept from an earlier notice calls the
      // newest handler.
      if (bar.on_action) ui::post([handler = bar.on_action, key] { handler(key); });
    });
    gtk_box_pack_start(GTK_BOX(bar.buttons), button, FALSE, FALSE, 0);
    // Needed for each new button, as show_all ran only when the bar was made.
    gtk_widget_show(button);
  }
}

// No progress hides the bar, a known fraction is drawn within 0 to 1 (1.2 shows as full), and an
// unknown one pulses. A timer already running is left alone, so repeated updates do not start a
// second.
void set_progress(NoticeBar& bar, const std::optional<Notice::Progress>& progress) {
  auto* progress_bar = GTK_PROGRESS_BAR(bar.progress);
  if (!progress) {
    bar.stop_pulsing();
    gtk_widget_hide(bar.progress);
    return;
  }
  gtk_widget_show(bar.progress);
  if (progress->fraction) {
    bar.stop_pulsing();
    gtk_progress_bar_set_fraction(progress_bar, std::clamp(*progress->fraction, 0.0, 1.0));
  } else if (bar.pulse == 0) {
    // The timer holds the bar widget, which may be destroyed before the overlay lets go of
    // this state.
    bar.pulse = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kPulseMilliseconds,
        [](gpointer data) -> gboolean {
          gtk_progress_bar_pulse(GTK_PROGRESS_BAR(data));
          return G_SOURCE_CONTINUE;
        },
        g_object_ref(progress_bar), g_object_unref);
  }
}

}  // namespace

void show_notice(GtkOverlay* overlay, std::string_view window_label, const Notice& notice,
                 Window::NoticeHandler on_action) {
  NoticeBar* found = bar_of(overlay);
  NoticeBar& bar = found != nullptr ? *found : make_bar(overlay);
  const bool shown = gtk_revealer_get_reveal_child(GTK_REVEALER(bar.revealer));
  // Compared before the label changes below. Updates that only move the progress are not logged.
  if (!shown || notice.text != gtk_label_get_text(GTK_LABEL(bar.text)))
    support::log::lib().debug("window `{}` shows the notice {:?}", window_label, notice.text);
  set_bounded_text(bar.text, notice.text);
  announce_as_alert(bar.card, notice.text);
  set_accessible_name(bar.progress, notice.text);
  bar.on_action = std::move(on_action);
  bar.escape_action = notice.escape_action;
  set_buttons(bar, notice.actions);
  set_progress(bar, notice.progress);
  // Comes last, so the card slides in with its new content in place.
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar.revealer), TRUE);
}

void hide_notice(GtkOverlay* overlay, std::string_view window_label) {
  NoticeBar* bar = bar_of(overlay);
  // Hiding a notice that is already hidden, or was never shown, does nothing.
  if (bar == nullptr || !gtk_revealer_get_reveal_child(GTK_REVEALER(bar->revealer))) return;
  support::log::lib().debug("window `{}` hides its notice", window_label);
  bar->stop_pulsing();
  return_focus_to_page(bar->revealer);
  // The card can still be clicked while it slides away; without a handler its buttons do nothing.
  // An answer already posted holds its own copy and still arrives.
  bar->on_action = nullptr;
  gtk_revealer_set_reveal_child(GTK_REVEALER(bar->revealer), FALSE);
}

}  // namespace wick
