#include "shell/last_page.h"

#include "shell/app.h"
#include "shell/page_painted.h"
#include "shell/view.h"
#include "shell/webview_window.h"
#include "shell/worker_pool.h"
#include "support/log.h"
#include "support/signal.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace wick {
namespace {

// How long after a load finished the page counts as settled: the web app draws its content
// from scripts that run after the load.
constexpr guint kSettleSeconds = 2;

// How long after a load finished the cover waits for word that the page was drawn. Only a
// web process without the app's extension stays silent; the cover must not stay up for good.
constexpr guint kPaintWaitSeconds = 1;

// The largest picture a window could need: the largest screen's size in device pixels.
std::pair<int, int> largest_screen(GdkDisplay* display) {
  int width = 0, height = 0;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    width = std::max(width, area.width * scale);
    height = std::max(height, area.height * scale);
  }
  return {width, height};
}

class Keeper final : public ViewHandler {
 public:
  Keeper(View& view, GtkWindow* window, LastPageStore store, std::unique_ptr<LastPageCover> cover)
      : view_(view),
        window_(window),
        store_(std::move(store)),
        cover_(std::move(cover)),
        cancellable_(support::GRef<GCancellable>::adopt(g_cancellable_new())) {
    window_signals_.push_back(
        support::connect<gboolean(GtkWidget*, GdkEvent*)>(window, "focus-out-event", [this](GtkWidget*, GdkEvent*) {
          take();
          return FALSE;
        }));
    window_signals_.push_back(support::connect<void(GtkWidget*)>(window, "hide", [this](GtkWidget*) { take(); }));
  }

  ~Keeper() override {
    g_cancellable_cancel(cancellable_.get());
    if (settle_timer_ != 0) g_source_remove(settle_timer_);
    if (paint_wait_ != 0) g_source_remove(paint_wait_);
    if (auto window = window_.get())
      for (const auto id : window_signals_) g_signal_handler_disconnect(window.get(), id);
  }

  void on_load_changed(View&, WebKitLoadEvent event) override {
    if (event == WEBKIT_LOAD_STARTED) stop_settle_timer();
    if (event == WEBKIT_LOAD_COMMITTED) committed_ = true;
    if (event == WEBKIT_LOAD_FINISHED && cover_ && paint_wait_ == 0)
      paint_wait_ = g_timeout_add_seconds(
          kPaintWaitSeconds,
          [](gpointer data) -> gboolean {
            auto& self = *static_cast<Keeper*>(data);
            self.paint_wait_ = 0;
            self.reveal();
            return G_SOURCE_REMOVE;
          },
          this);
    if (event == WEBKIT_LOAD_FINISHED) {
      stop_settle_timer();
      settle_timer_ = g_timeout_add_seconds_full(
          G_PRIORITY_DEFAULT, kSettleSeconds,
          [](gpointer data) -> gboolean {
            auto& self = *static_cast<Keeper*>(data);
            self.settle_timer_ = 0;
            self.take();
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    }
  }

  // The committed document has been drawn (shell/page_painted.h). One of an earlier document
  // (the view's first, empty one) does not count.
  bool on_user_message(View&, WebKitUserMessage* message) override {
    if (std::string_view(webkit_user_message_get_name(message)) != kPagePaintedMessage) return false;
    if (committed_) reveal();
    return true;
  }

  void on_web_process_terminated(View&, WebKitWebProcessTerminationReason) override {
    // No paint is coming from that process; what recovers the view paints over whatever shows.
    reveal();
  }

 private:
  void stop_settle_timer() {
    if (settle_timer_ != 0) g_source_remove(std::exchange(settle_timer_, 0));
  }

  void reveal() {
    if (!cover_) return;
    cover_.reset();
    if (view_.shows_stand_in_page())
      support::log::lib().info("window `{}` shows a page of the app's own in place of its last page", view_.label());
    else
      support::log::lib().info("window `{}` shows its live page", view_.label());
  }

  // Takes the picture of what the view shows now, or forgets the kept one when that is not the
  // web app's own page.
  void take() {
    if (cover_) return;  // the live page has not painted: the window still shows the old picture
    if (view_.shows_stand_in_page()) {
      write([store = store_, label = view_.label()] {
        store.forget();
        support::log::lib().info("forgot the picture of window `{}`: it shows a page of the app's own", label);
      });
      return;
    }
    GtkWidget* widget = GTK_WIDGET(view_.web_view());
    if (!gtk_widget_get_mapped(widget)) return;
    struct Request {
      Keeper* self;
      LastPage page;
    };
    auto request = std::make_unique<Request>(Request{this, LastPage{.width = gtk_widget_get_allocated_width(widget),
                                                                    .height = gtk_widget_get_allocated_height(widget),
                                                                    .scale = gtk_widget_get_scale_factor(widget),
                                                                    .taken_at = std::chrono::system_clock::now()}});
    webkit_web_view_get_snapshot(
        view_.web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Request> answered(static_cast<Request*>(data));
          support::GErrorPtr error;
          CairoSurfacePtr surface(
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, support::out(error)));
          if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the keeper is gone
          answered->self->keep(std::move(surface), std::move(answered->page));
        },
        request.release());
  }

  // Has the snapshot the engine answered with written, unless the view changed size or left
  // the web app's page meanwhile. The writer gets the snapshot itself: this thread neither
  // converts nor copies it, and keeps no reference to it.
  void keep(CairoSurfacePtr surface, LastPage page) {
    if (!surface || view_.shows_stand_in_page()) return;
    if (cairo_image_surface_get_width(surface.get()) != page.width * page.scale ||
        cairo_image_surface_get_height(surface.get()) != page.height * page.scale)
      return;
    page.pixels = std::move(surface);
    write([store = store_, label = view_.label(), page = std::move(page)] {
      if (auto saved = store.save(page); !saved)
        support::log::lib().warn("could not keep the picture of window `{}`: {}", label, saved.error().message);
      else
        support::log::lib().info("kept the picture of window `{}`{}", label,
                                 *saved == LastPageStore::Saved::unchanged ? ": unchanged, not written again" : "");
    });
  }

  void write(std::move_only_function<void()> job) { writer_.submit(std::move(job)); }

  View& view_;  // owns this
  support::GWeak<GtkWindow> window_;
  std::vector<gulong> window_signals_;
  LastPageStore store_;
  std::unique_ptr<LastPageCover> cover_;
  support::GRef<GCancellable> cancellable_;
  guint settle_timer_ = 0;
  guint paint_wait_ = 0;
  bool committed_ = false;
  // One thread, so the pictures reach the disk in the order they were taken.
  WorkerPool writer_{"wick-last-page", 1};
};

}  // namespace

void LastPages::cover(App& app, WebviewWindow& window) {
  auto store = LastPageStore::for_window(app.config().identifier, window.label());
  const auto [max_width, max_height] = largest_screen(gtk_widget_get_display(GTK_WIDGET(window.gtk_window())));
  covers_[window.label()] = std::make_unique<LastPageCover>(
      window.gtk_window(), window.overlay(), store.load(std::chrono::system_clock::now(), max_width, max_height),
      window.label(), app.config().product_name);
}

void LastPages::on_webview(View& view, WebKitUserContentManager*) {
  if (!view.app_window()) return;
  auto cover = covers_.extract(view.label());
  view.add(Stage::last_page,
           std::make_unique<Keeper>(view, GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view.web_view()))),
                                    LastPageStore::for_window(view.app().config().identifier, view.label()),
                                    cover ? std::move(cover.mapped()) : nullptr));
}

}  // namespace wick
