#include "shell/webview_window.h"

#include "shell/app.h"
#include "shell/bars.h"
#include "shell/gdk_window_state.h"
#include "shell/icon_pixbuf.h"
#include "shell/notice_bar.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "shell/webview_extension.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <deque>

namespace wick {
namespace {

// Shown and not minimized. Under a compositor that does not say when it minimizes a window
// (Wayland's do not), a shown window counts as seen.
bool can_be_seen(GtkWidget* window, bool minimized) { return gtk_widget_get_visible(window) != FALSE && !minimized; }

void apply_webview_settings(WebKitWebView* view, const context::WindowConfig& config, const context::Config& app) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_page_cache(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, config.devtools);
  // The engine's own user agent names a browser only; the app's name and version after it
  // let servers tell the desktop app apart. A configured user agent is taken as it is.
  if (config.user_agent)
    webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  else
    webkit_settings_set_user_agent_with_application_details(settings, app.product_name.c_str(), app.version.c_str());
  if (auto* im = webkit_web_view_get_input_method_context(view))
    webkit_input_method_context_set_enable_preedit(im, FALSE);
  // The engine has no zoom hot keys of its own, so zoomHotkeysEnabled=false needs no
  // handler; file drag-and-drop stays at the engine's default (on).
}

void configure_gtk_window(GtkWindow* window, const context::WindowConfig& config, const context::Image& icon) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
  // The size limits depend on the monitor: WebviewWindow::fit_to_monitor sets them.
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  if (!icon.rgba.empty()) {
    auto pixbuf = icon_pixbuf(icon);
    gtk_window_set_icon(window, pixbuf.get());
  }
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

View* view_of(const App& app, std::string_view label) {
  auto window = std::dynamic_pointer_cast<WebviewWindow>(app.window(label));
  return window ? View::of(window->web_view()) : nullptr;
}

std::shared_ptr<WebviewWindow> WebviewWindow::create(App& app, const context::WindowConfig& config,
                                                     WebKitWebContext* web_context,
                                                     const std::vector<std::unique_ptr<WebviewExtension>>& extensions,
                                                     std::function<void(const std::string&)> on_destroyed,
                                                     WebKitWebView* related) {
  auto self = create_frame(app, config, extensions, std::move(on_destroyed));
  self->attach_view(web_context, related);
  return self;
}

std::shared_ptr<WebviewWindow> WebviewWindow::create_frame(
    App& app, const context::WindowConfig& config, const std::vector<std::unique_ptr<WebviewExtension>>& extensions,
    std::function<void(const std::string&)> on_destroyed) {
  // Workers hold windows too (a command looking one up, the updater's notice): whichever
  // lets go last, the window and its widgets go on the UI thread.
  auto self = ui::owned_on_ui_thread(new WebviewWindow(config.label));
  self->app_ = &app;
  self->config_ = config;
  self->on_destroyed_ = std::move(on_destroyed);
  self->extensions_ = &extensions;
  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  configure_gtk_window(self->window_, config, app.context().window_icon);
  self->position_is_known_ = !compositor_places_windows(self->window_);
  self->fit_to_monitor();
  self->overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->overlay_));
  gtk_widget_show(GTK_WIDGET(self->overlay_));
  // The signal holds a weak pointer: GTK may destroy the window after the last owner let go.
  support::connect<void(GtkWidget*)>(self->window_, "destroy", [weak = std::weak_ptr<WebviewWindow>(self)](GtkWidget*) {
    if (auto window = weak.lock()) {
      window->window_ = nullptr;
      window->overlay_ = nullptr;
      window->view_ = nullptr;
      window->app_->visibility().set(window->label_, false);
      window->app_->events().emit_window_event({.kind = WindowEvent::Kind::destroyed, .label = window->label_});
      if (window->on_destroyed_) window->on_destroyed_(window->label_);
    }
  });
  self->connect_window_events();
  return self;
}

void WebviewWindow::attach_view(WebKitWebContext* web_context, WebKitWebView* related) {
  auto content = support::GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  view_ = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                 content.get(), nullptr)
                                  : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                 "user-content-manager", content.get(), nullptr));
  apply_webview_settings(view_, config_, app_->config());
  gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view_));
  auto& view = View::attach(view_, config_.label, related == nullptr, *app_);
  for (const auto& extension : *extensions_) extension->on_webview(view, content.get());
  if (!related) view.load_as_shell(pending_navigation_.value_or(config_.url));
  pending_navigation_.reset();
  gtk_widget_show(GTK_WIDGET(view_));
  connect_keys();
  // A window shown before its view had nothing to give the keyboard focus to.
  if (gtk_window_get_focus(window_) == nullptr) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebviewWindow::connect_keys() {
  contain_bar_focus(overlay_, GTK_WIDGET(view_));
  // A key reaches the overlay once the page left it alone (the engine hands those back) or the
  // focused bar did not take it: F6 moves between the page and the bars, and the rest are
  // offered to the view's handlers as the app's shortcuts.
  support::connect<gboolean(GtkWidget*, GdkEventKey*)>(
      overlay_, "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
        const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if (event->keyval == GDK_KEY_F6 && (modifiers & ~GDK_SHIFT_MASK) == 0)
          return static_cast<gboolean>(cycle_bar_focus(overlay_, GTK_WIDGET(view_), (modifiers & GDK_SHIFT_MASK) != 0));
        View* view = View::of(view_);
        return static_cast<gboolean>(view != nullptr && view->handle_key(*event));
      });
}

void WebviewWindow::connect_window_events() {
  // GTK keeps the window alive while it emits, and the window outlives its GTK widget's
  // signals (the registry drops it only on "destroy"), so a raw pointer is safe here.
  // The configure event carries the client's size with any client-side shadow and the client's
  // origin; listeners are told the inner size and the frame's position instead, the values
  // the window's queries report and its setters take.
  support::connect<gboolean(GtkWidget*, GdkEventConfigure*)>(
      window_, "configure-event", [this](GtkWidget* widget, GdkEventConfigure*) {
        fit_to_monitor();
        const auto size = inner_size_of(GTK_WINDOW(widget));
        if (static_cast<int>(size.width) != width_ || static_cast<int>(size.height) != height_) {
          width_ = static_cast<int>(size.width);
          height_ = static_cast<int>(size.height);
          app_->events().emit_window_event({.kind = WindowEvent::Kind::resized, .label = label_, .size = size});
        }
        const auto position = outer_position_of(GTK_WINDOW(widget));
        if (position.x != x_ || position.y != y_) {
          x_ = position.x;
          y_ = position.y;
          app_->events().emit_window_event({.kind = WindowEvent::Kind::moved, .label = label_, .position = position});
        }
        return FALSE;
      });
  support::connect<gboolean(GtkWidget*, GdkEvent*)>(window_, "delete-event", [this](GtkWidget*, GdkEvent*) {
    app_->events().emit_window_event({.kind = WindowEvent::Kind::close_requested, .label = label_});
    // A page that listens for close requests on this window decides itself.
    return static_cast<gboolean>(app_->events().close_is_prevented(label_));
  });
  for (const auto& [signal, event] : {std::pair{"focus-in-event", WindowEvent::Kind::focused},
                                      std::pair{"focus-out-event", WindowEvent::Kind::blurred}}) {
    support::connect<gboolean(GtkWidget*, GdkEvent*)>(window_, signal, [this, event](GtkWidget*, GdkEvent*) {
      app_->events().emit_window_event({.kind = event, .label = label_});
      return FALSE;
    });
  }
  // Whether the window can be seen, which the app's own timers wait for (shell/visibility.h).
  for (const char* signal : {"show", "hide"})
    support::connect<void(GtkWidget*)>(window_, signal, [this](GtkWidget* widget) {
      app_->visibility().set(label_, can_be_seen(widget, has_state(GTK_WINDOW(widget), GDK_WINDOW_STATE_ICONIFIED)));
    });
  support::connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
      window_, "window-state-event", [this](GtkWidget* widget, GdkEventWindowState* event) {
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0)
          app_->visibility().set(label_,
                                 can_be_seen(widget, (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0));
        return FALSE;
      });
  support::connect<void(GtkWidget*, GParamSpec*)>(
      window_, "notify::scale-factor", [this](GtkWidget* widget, GParamSpec*) {
        const int scale = gtk_widget_get_scale_factor(widget);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
        app_->events().emit_window_event(
            {.kind = WindowEvent::Kind::scale_changed,
             .label = label_,
             .size = {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)},
             .scale_factor = static_cast<double>(scale)});
      });
}

WebviewWindow::~WebviewWindow() {
  ui::assert_ui_thread();
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebviewWindow::on_ui(std::function<void(WebviewWindow&)> fn) {
  std::weak_ptr<WebviewWindow> weak = weak_from_this();
  auto run = [weak, fn = std::move(fn)] {
    if (auto self = weak.lock(); self && self->window_ != nullptr) fn(*self);
  };
  if (ui::on_ui_thread())
    run();
  else
    ui::post(std::move(run));
}

void WebviewWindow::navigate(const support::url::Url& url) {
  on_ui([href = url.href()](WebviewWindow& w) {
    if (auto* view = View::of(w.view_))
      view->load_as_shell(href);
    else
      w.pending_navigation_ = href;
  });
}

void WebviewWindow::show() {
  on_ui([](WebviewWindow& w) { gtk_widget_show(GTK_WIDGET(w.window_)); });
}

namespace {

#ifdef GDK_WINDOWING_X11
// The requests for the X server's time a window waits on, oldest first.
using ServerTimeWaits = std::deque<std::function<void(guint32)>>;
constexpr char kServerTimeWaits[] = "wick-server-time-waits";

Atom server_time_atom(GdkWindow* window) {
  return gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "WICK_SERVER_TIME");
}

// Answers the oldest request with the time of the server's notice of the change made for it.
GdkFilterReturn answer_server_time(GdkXEvent* xevent, GdkEvent*, gpointer window) {
  const auto* event = static_cast<const XEvent*>(xevent);
  auto* waits = static_cast<ServerTimeWaits*>(g_object_get_data(G_OBJECT(window), kServerTimeWaits));
  if (event->type != PropertyNotify || waits == nullptr || waits->empty() ||
      event->xproperty.atom != server_time_atom(GDK_WINDOW(window)))
    return GDK_FILTER_CONTINUE;
  ui::post([answer = std::move(waits->front()), time = static_cast<guint32>(event->xproperty.time)] { answer(time); });
  waits->pop_front();
  return GDK_FILTER_CONTINUE;
}
#endif

// Runs `then` with the time a request to bring the window forward carries. Such requests come
// from outside the window (a handed-over link, a notification's click), and on X11 the window
// manager weighs them by their time against the last input this window saw, which may be long
// past or none at all: the server's time now is given instead. It is asked for without waiting
// for the server: appending nothing to a property of the window makes the server send notice
// of the change, with its time, among the window's events.
void at_presentation_time(GtkWindow* window, std::function<void(guint32)> then) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    auto* waits = static_cast<ServerTimeWaits*>(g_object_get_data(G_OBJECT(gdk_window), kServerTimeWaits));
    if (waits == nullptr) {
      waits = new ServerTimeWaits();
      g_object_set_data_full(G_OBJECT(gdk_window), kServerTimeWaits, waits,
                             [](gpointer data) { delete static_cast<ServerTimeWaits*>(data); });
      // The filter's data is the window itself, which holds the filter and the waits.
      gdk_window_add_filter(gdk_window, answer_server_time, gdk_window);
    }
    waits->push_back(std::move(then));
    const Atom atom = server_time_atom(gdk_window);
    static const unsigned char kNothing = 0;
    (void)XChangeProperty(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), atom, atom, 8, PropModeAppend,
                          &kNothing, 0);
    (void)XFlush(GDK_WINDOW_XDISPLAY(gdk_window));
    return;
  }
#endif
  then(GDK_CURRENT_TIME);
}

// Hands the launch's activation token to the display before the window is presented. On
// Wayland a window comes forward only with a valid token, which GDK presents with the next
// focus request (without one, it asks the compositor for a token of its own, which the
// compositor grants only for the app's own recent input). On X11 the token is a startup id:
// it also ends the launcher's startup notification.
void hand_token_to_display(GtkWindow* window, const std::string& token) {
  if (token.empty()) return;
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_WAYLAND_DISPLAY(display)) return gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
  gtk_window_set_startup_id(window, token.c_str());
}

}  // namespace

void WebviewWindow::set_focus() {
  // Taken here, on the caller's thread: the token belongs to the request that asks for the focus.
  on_ui([token = app_->take_activation_token()](WebviewWindow& w) {
    hand_token_to_display(w.window_, token);
    at_presentation_time(w.window_, [window = w.weak_from_this()](guint32 time) {
      if (auto shown = window.lock(); shown && shown->window_ != nullptr)
        gtk_window_present_with_time(shown->window_, time);
    });
  });
}

void WebviewWindow::show_notice(Notice notice, NoticeHandler on_action) {
  on_ui([notice = std::move(notice), on_action = std::move(on_action)](WebviewWindow& w) {
    wick::show_notice(w.overlay_, w.label_, notice, on_action);
  });
}

void WebviewWindow::hide_notice() {
  on_ui([](WebviewWindow& w) { wick::hide_notice(w.overlay_, w.label_); });
}

}  // namespace wick
