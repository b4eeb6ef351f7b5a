// The window's menu bar, above the page, and menus popped up over it.
#include "shell/webview_window.h"

namespace wick {

// A null `menu` skips building and only takes the old bar down; otherwise ShownMenu passes its
// finished bar to show_menu_bar through the callback.
void WebviewWindow::set_menu(std::shared_ptr<MenuEntry> menu) {
  on_ui([menu = std::move(menu)](WebviewWindow& w) mutable {
    w.menu_bar_.reset();
    if (!menu) return w.show_menu_bar(nullptr);
    w.menu_bar_ = std::make_unique<ShownMenu>(std::move(menu), true, w.window_,
                                              [&w](GtkWidget* built) { w.show_menu_bar(built); });
  });
}

void WebviewWindow::show_menu_bar(GtkWidget* bar) {
  // Destroying the old bar also takes it out of the box, so two bars never stack up.
  if (menu_bar_widget_ != nullptr) gtk_widget_destroy(menu_bar_widget_);
  menu_bar_widget_ = bar;
  if (bar == nullptr) return;
  // The first menu bar puts a box between the window and the page's overlay.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_));
  // The box stays once a menu is removed, so a later bar finds it here and the page is not moved
  // again.
  if (!GTK_IS_BOX(child)) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Removing the child drops the window's reference, which could be its last; this one keeps the
    // page alive until the box holds it.
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(window_), child);
    gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
    g_object_unref(child);
    gtk_container_add(GTK_CONTAINER(window_), box);
    gtk_widget_show(box);
    child = box;
  }
  gtk_box_pack_start(GTK_BOX(child), bar, FALSE, FALSE, 0);
}

void WebviewWindow::popup_menu(std::shared_ptr<MenuEntry> menu, std::optional<PhysicalPosition> at) {
  on_ui([menu = std::move(menu), at](WebviewWindow& w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window_));
    // Division truncates: at scale 2, x = 301 becomes 150. An empty `at` stays empty.
    auto logical = at.transform([scale](PhysicalPosition p) { return std::pair{p.x / scale, p.y / scale}; });
    wick::popup_menu(*menu, w.window_, logical);
  });
}

}  // namespace wick
