#include "browsing/download_bar.h"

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

GtkWidget* name_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// The button's handler goes with the button, after a click that removes its row.
GtkWidget* button(const char* label, std::function<void()> on_click) {
  GtkWidget* made = gtk_button_new_with_label(label);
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
  gtk_widget_destroy(row);
  if (rows != nullptr && is_empty(rows)) gtk_revealer_set_reveal_child(revealer_of(rows), FALSE);
  g_object_unref(row);
}

}  // namespace

DownloadRow::DownloadRow(WebKitWebView* view, const std::string& name, std::function<void()> on_cancel) {
  progress_ = gtk_progress_bar_new();
  gtk_widget_set_size_request(progress_, 200, -1);
  gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
  amount_ = gtk_label_new("0%");
  gtk_label_set_width_chars(GTK_LABEL(amount_), 9);
  gtk_label_set_xalign(GTK_LABEL(amount_), 1);
  row_ = add_row(view, {name_label(name), progress_, amount_, button("Cancel", std::move(on_cancel))});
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
  // Saving is the last button, where a confirming answer sits in the desktop's dialogs.
  row_ = add_row(view, {name_label(fmt::format("This page wants to download {}", name)),
                        button("Discard", std::move(on_discard)), button("Save", std::move(on_save))});
}

DownloadQuestion::~DownloadQuestion() { remove_row(row_); }

}  // namespace browsing
