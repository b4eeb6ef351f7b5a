#include "browsing/page_keys.h"

#include "browsing/find_bar.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/url/url.h"

namespace browsing {
namespace {

// The mouse's back and forward buttons, as X numbers them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

GtkWindow* toplevel_of(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

class PageKeys final : public wick::ViewHandler {
 public:
  PageKeys(WebKitWebView* view, std::shared_ptr<ZoomAndReload> zoom, std::string app_origin, bool zoom_keys)
      : zoom_(std::move(zoom)),
        app_origin_(std::move(app_origin)),
        zoom_keys_(zoom_keys),
        find_(std::make_shared<FindBar>(view)) {}

  bool on_key(wick::View& view, const GdkEventKey& event) override {
    const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    const bool ctrl_only = modifiers == GDK_CONTROL_MASK;
    if (history_key(view, event)) return true;  // typed in a bar
    switch (event.keyval) {
      case GDK_KEY_f:
      case GDK_KEY_F:
        if (!ctrl_only) break;
        find_->open();
        return true;
      case GDK_KEY_F3:
        if ((modifiers & ~GDK_SHIFT_MASK) != 0) break;
        find_->find_next((modifiers & GDK_SHIFT_MASK) != 0);
        return true;
      case GDK_KEY_F11:
        if (modifiers != 0) break;
        toggle_full_screen(view);
        return true;
      case GDK_KEY_p:
      case GDK_KEY_P:
        if (!ctrl_only) break;
        print(view);
        return true;
      default:
        break;
    }
    return zoom_->on_key(view.web_view(), event, zoom_keys_);
  }

  // Alt+Left and Alt+Right reach the app before the page, as the mouse's back and forward
  // buttons do: the engine scrolls with every arrow key the page leaves alone, so they would
  // never come back.
  bool on_key_pressed(wick::View& view, const GdkEventKey& event) override { return history_key(view, event); }

  bool on_scroll(wick::View& view, const GdkEventScroll& event) override {
    return zoom_keys_ && zoom_->on_scroll(view.web_view(), event);
  }

  bool on_button_press(wick::View& view, const GdkEventButton& event) override {
    if (event.type != GDK_BUTTON_PRESS || (event.button != kBackButton && event.button != kForwardButton)) return false;
    go(view, event.button == kBackButton ? -1 : 1);
    return true;
  }

 private:
  bool history_key(wick::View& view, const GdkEventKey& event) {
    const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_MOD1_MASK || (event.keyval != GDK_KEY_Left && event.keyval != GDK_KEY_Right)) return false;
    go(view, event.keyval == GDK_KEY_Left ? -1 : 1);
    return true;
  }

  // One step back (-1) or forward (1) in the view's history, when that page is the app's own:
  // the history may hold what the app showed in between (its offline page) or nothing.
  void go(wick::View& view, int step) {
    WebKitBackForwardList* history = webkit_web_view_get_back_forward_list(view.web_view());
    WebKitBackForwardListItem* item =
        step < 0 ? webkit_back_forward_list_get_back_item(history) : webkit_back_forward_list_get_forward_item(history);
    const char* direction = step < 0 ? "back" : "forward";
    if (item == nullptr) return;
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    auto url = support::url::parse(uri != nullptr ? uri : "");
    if (!url || url->origin() != app_origin_) {
      support::log::lib().info("window `{}` stays: the page {} is not the app's", view.label(), direction);
      return;
    }
    support::log::lib().info("window `{}` goes {} to {}", view.label(), direction, support::log::excerpt(uri));
    webkit_web_view_go_to_back_forward_list_item(view.web_view(), item);
  }

  static void toggle_full_screen(wick::View& view) {
    GtkWindow* window = toplevel_of(view.web_view());
    GdkWindow* shown = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (shown == nullptr) return;
    if ((gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
      support::log::lib().info("window `{}` leaves full screen", view.label());
      gtk_window_unfullscreen(window);
    } else {
      support::log::lib().info("window `{}` goes full screen", view.label());
      gtk_window_fullscreen(window);
    }
  }

  // The print dialog runs a loop of its own until the user answers: it starts once the key's
  // event is done with.
  static void print(wick::View& view) {
    support::log::lib().info("window `{}` opens the print dialog", view.label());
    wick::ui::post([weak = std::make_shared<support::GWeak<WebKitWebView>>(view.web_view()), label = view.label()] {
      auto web_view = weak->get();
      if (!web_view) return;
      auto operation = support::GRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(web_view.get()));
      const auto answer = webkit_print_operation_run_dialog(operation.get(), toplevel_of(web_view.get()));
      support::log::lib().info("window `{}`: the print dialog closed, {}", label,
                               answer == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT ? "printing" : "nothing printed");
    });
  }

  std::shared_ptr<ZoomAndReload> zoom_;
  std::string app_origin_;
  bool zoom_keys_;
  std::shared_ptr<FindBar> find_;
};

}  // namespace

std::unique_ptr<wick::ViewHandler> make_page_keys(wick::View& view, std::shared_ptr<ZoomAndReload> zoom,
                                                  std::string app_origin, bool zoom_keys) {
  zoom->set_up(view.web_view(), zoom_keys);
  return std::make_unique<PageKeys>(view.web_view(), std::move(zoom), std::move(app_origin), zoom_keys);
}

}  // namespace browsing
