#include "browsing/download_bar.h"

#include "shell/bars.h"
#include "support/gobject_ptr.h"
#include "support/signal.h"

#include <fmt/format.h>

namespace browsing {
namespace {

constexpr char kBarName[] = "download-bar";

// The rows' box of the bar among the overlay's children, if it has one yet.
GtkBox* existing_rows(GtkWidget* overlay) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(child->data)), kBarName) == 0) found = GTK_WIDGET(child->data);
  g_list_free(children);
  // revealer → frame → rows
  return found != nullptr ? GTK_BOX(gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(found))))) : nullptr;
}

// The rows' box in the bar of the overlay that holds `view`, made on first use; nullptr for a
// view that is not in an overlay.
GtkBox* rows_of(WebKitWebView* view) {
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
  if (parent == nullptr || !GTK_IS_OVERLAY(parent)) return nullptr;
  if (auto* rows = existing_rows(parent)) return rows;

  GtkWidget* revealer = gtk_revealer_new();
  gtk_widget_set_name(revealer, kBarName);
  gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
  gtk_widget_set_halign(revealer, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(revealer, GTK_ALIGN_END);
  GtkWidget* frame = gtk_frame_new(nullptr);
  // The theme's in-app notification look: a raised card over the page.
  gtk_style_context_add_class(gtk_widget_get_style_context(frame), "app-notification");
  GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(frame), rows);
  gtk_container_add(GTK_CONTAINER(revealer), frame);
  gtk_overlay_add_overlay(GTK_OVERLAY(parent), revealer);
  gtk_widget_show_all(revealer);
  return GTK_BOX(rows);
}

GtkRevealer* revealer_of(GtkWidget* rows) { return GTK_REVEALER(gtk_widget_get_parent(gtk_widget_get_parent(rows))); }

bool is_empty(GtkWidget* rows) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(rows));
  const bool empty = children == nullptr;
  g_list_free(children);
  return empty;
}

// The name comes from the server: bounded, whole in its tooltip.
GtkWidget* name_label(const std::string& text) { return wick::bounded_label(text, 40); }

// The button's handler goes with the button, after a click that removes its row.
GtkWidget* button(const char* label, std::function<void()> on_click, const std::string& accessible_name = {}) {
  GtkWidget* made = gtk_button_new_with_label(label);
  if (!accessible_name.empty()) wick::set_accessible_name(made, accessible_name);
  support::connect<void(GtkButton*)>(made, "clicked", [on_click = std::move(on_click)](GtkButton*) { on_click(); });
  return made;
}

// A row of `parts` in the bar of `view`, with a reference of its own (the window may go
// first); nullptr where the view has no bar.
GtkWidget* add_row(WebKitWebView* view, std::initializer_list<GtkWidget*> parts) {
  GtkBox* rows = rows_of(view);
  if (rows == nullptr) {
    for (GtkWidget* part : parts) g_object_unref(g_object_ref_sink(part));
    return nullptr;
  }
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_ref_sink(row);
  for (GtkWidget* part : parts) gtk_box_pack_start(GTK_BOX(row), part, FALSE, FALSE, 0);
  gtk_box_pack_start(rows, row, FALSE, FALSE, 0);
  gtk_widget_show_all(row);
  gtk_revealer_set_reveal_child(revealer_of(GTK_WIDGET(rows)), TRUE);
  return row;
}

void remove_row(GtkWidget* row) {
  if (row == nullptr) return;
  GtkWidget* rows = gtk_widget_get_parent(row);
  if (rows != nullptr) wick::return_focus_to_page(GTK_WIDGET(revealer_of(rows)));
  gtk_widget_destroy(row);
  if (rows != nullptr && is_empty(rows)) gtk_revealer_set_reveal_child(revealer_of(rows), FALSE);
  g_object_unref(row);
}

}  // namespace

DownloadRow::DownloadRow(WebKitWebView* view, const std::string& name, std::function<void()> on_cancel) {
  progress_ = gtk_progress_bar_new();
  gtk_widget_set_size_request(progress_, 200, -1);
  gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
  wick::set_accessible_name(progress_, fmt::format("Downloading {}", name));
  amount_ = gtk_label_new("0%");
  gtk_label_set_width_chars(GTK_LABEL(amount_), 9);
  gtk_label_set_xalign(GTK_LABEL(amount_), 1);
  row_ = add_row(view, {name_label(name), progress_, amount_,
                        button("Cancel", std::move(on_cancel), fmt::format("Cancel the download of {}", name))});
}

DownloadRow::~DownloadRow() { remove_row(row_); }

void DownloadRow::update(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (row_ == nullptr || gtk_widget_get_parent(row_) == nullptr) return;
  if (total && *total > 0) {
    const double fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), fraction);
    gtk_label_set_text(GTK_LABEL(amount_), fmt::format("{}%", static_cast<int>(fraction * 100)).c_str());
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress_));
    support::GChars size(g_format_size(received));
    gtk_label_set_text(GTK_LABEL(amount_), size.get());
  }
}

DownloadQuestion::DownloadQuestion(WebKitWebView* view, const std::string& name, std::function<void()> on_save,
                                   std::function<void()> on_discard) {
  more_ = gtk_label_new(nullptr);
  gtk_widget_set_no_show_all(more_, TRUE);
  // Escape answers as Discard does: nothing is written.
  GtkWidget* discard = button("Discard", on_discard);
  // Saving is the last button, where a confirming answer sits in the desktop's dialogs.
  row_ = add_row(view, {gtk_label_new("This page wants to download"), name_label(name), more_, discard,
                        button("Save", std::move(on_save))});
  if (row_ == nullptr) return;
  wick::announce_as_alert(row_, fmt::format("This page wants to download {}", name));
  support::connect<gboolean(GtkWidget*, GdkEventKey*)>(
      row_, "key-press-event", [on_discard = std::move(on_discard)](GtkWidget*, GdkEventKey* event) -> gboolean {
        if (event->keyval != GDK_KEY_Escape) return FALSE;
        on_discard();
        return TRUE;
      });
}

void DownloadQuestion::set_waiting(std::size_t waiting) {
  if (row_ == nullptr) return;
  if (waiting > 0) gtk_label_set_text(GTK_LABEL(more_), fmt::format("…and {} more", waiting).c_str());
  gtk_widget_set_visible(more_, waiting > 0);
}

DownloadQuestion::~DownloadQuestion() { remove_row(row_); }

}  // namespace browsing
