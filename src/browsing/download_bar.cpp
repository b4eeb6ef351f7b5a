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

}  // namespace

DownloadRow::DownloadRow(WebKitWebView* view, const std::string& name, std::function<void()> on_cancel)
    : on_cancel_(std::move(on_cancel)) {
  GtkBox* rows = rows_of(view);
  if (rows == nullptr) return;
  row_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  g_object_ref_sink(row_);
  GtkWidget* label = gtk_label_new(name.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  progress_ = gtk_progress_bar_new();
  gtk_widget_set_size_request(progress_, 200, -1);
  gtk_widget_set_valign(progress_, GTK_ALIGN_CENTER);
  amount_ = gtk_label_new("0%");
  gtk_label_set_width_chars(GTK_LABEL(amount_), 9);
  gtk_label_set_xalign(GTK_LABEL(amount_), 1);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  support::connect<void(GtkButton*)>(cancel, "clicked", [this](GtkButton*) {
    if (on_cancel_) on_cancel_();
  });
  for (GtkWidget* part : {label, progress_, amount_, cancel}) gtk_box_pack_start(GTK_BOX(row_), part, FALSE, FALSE, 0);
  gtk_box_pack_start(rows, row_, FALSE, FALSE, 0);
  gtk_widget_show_all(row_);
  gtk_revealer_set_reveal_child(revealer_of(GTK_WIDGET(rows)), TRUE);
}

DownloadRow::~DownloadRow() {
  if (row_ == nullptr) return;
  // The button's handler points here: it goes with the row.
  GtkWidget* rows = gtk_widget_get_parent(row_);
  gtk_widget_destroy(row_);
  if (rows != nullptr && is_empty(rows)) gtk_revealer_set_reveal_child(revealer_of(rows), FALSE);
  g_object_unref(row_);
}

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

}  // namespace browsing
