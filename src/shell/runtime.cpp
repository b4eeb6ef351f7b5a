#include "shell/runtime.h"

#include "shell/color_scheme.h"
#include "shell/first_frame.h"
#include "shell/last_page.h"
#include "shell/local_content.h"
#include "shell/ui_thread.h"
#if defined(WICK_UI_TURN_WATCHDOG)
#include "shell/ui_turn_watchdog.h"
#endif
#include "shell/view.h"
#include "shell/webview_window.h"
#include "support/gobject_ptr.h"
#include "support/panic.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace wick {
namespace {

// How long the engine's start waits for the first window's first frame. Mapping and drawing
// a window takes tens of milliseconds; a window manager that keeps it unmapped longer does
// not hold the page back beyond this.
constexpr std::chrono::milliseconds kFirstFrameWait{300};

// WebKit's DMA-BUF renderer shows a blank window where no GPU render node can be opened
// (virtual displays, some remote sessions). Fall back to its shared-memory path only then,
// and never against a choice the user made in the environment.
void apply_rendering_workaround() {
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") != nullptr) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0)
      return;
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

// A page that runs away with memory is stopped before the system is: its web process first
// drops caches (from a third of the limit on, hard from half), and if it still holds the
// whole limit it is ended and the view recovers with a fresh one. The limit is 2 GiB, far
// more than a page of the web app holds in normal use, or half of a smaller machine's memory.
// The engine looks every 30 s, its own pace, shown or hidden: each look reads the web process's
// whole memory map, some 10 ms of CPU, and looks every 5 s made up a third of what a minimized
// window used.
using MemorySettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)>;
MemorySettingsPtr web_process_memory_settings() {
  constexpr long long kLimitMiB = 2048;
  const long long physical_mib = static_cast<long long>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) >> 20;
  const long long limit = physical_mib > 0 ? std::min(kLimitMiB, physical_mib / 2) : kLimitMiB;
  MemorySettingsPtr settings(webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), static_cast<guint>(limit));
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 1.0);
  return settings;
}

// Runs the UI loop until it is asked to stop; the builds the tests run watch its turns. The
// exit work comes after the loop, unwatched: it writes the window state on the UI thread, the
// one wait on the disk there that docs/threads.md allows.
void run_ui_loop() {
#if defined(WICK_UI_TURN_WATCHDOG)
  const UiTurnWatchdog watchdog;
#endif
  gtk_main();
}

// What a person needs when no display can be opened: which one was tried, as the environment
// names it, or that none is named.
std::string display_failure() {
  std::string tried;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* name = std::getenv(variable); name != nullptr && *name != '\0')
      tried += (tried.empty() ? "" : " or ") + std::string(name);
  if (tried.empty()) return "cannot open a display: neither WAYLAND_DISPLAY nor DISPLAY is set";
  return "cannot open display " + tried;
}

// The desktop matches a window to its desktop entry by the window's Wayland app id and, on
// X11, by its class (the entry's StartupWMClass): both are the entry's id, the application
// identifier. GTK takes them from the program's name and class: the name is set before GTK
// starts, the class after (GTK's start sets it to the name with a capital first letter).
// Either way before the first window.
void start_gtk_named_after_desktop_entry(const std::string& identifier) {
  g_set_prgname(identifier.c_str());
  // GTK is not given argv: every argument belongs to the application (and to a hand-over).
  // The person who started the program reads this message alone, not the build's wrapping.
  if (!gtk_init_check(nullptr, nullptr)) support::panic(display_failure());
  gdk_set_program_class(identifier.c_str());
}

// The folder the web data has always lived in: the name of the program file, which GTK made
// the program's name before the windows were named after the desktop entry.
std::string web_data_folder_name(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) return "vantle-desktop";
  return std::filesystem::path(args.front()).filename().string();
}

// One persistent web context per process, with the engine's usual data locations named
// explicitly so the cookie store can live beside them: cookies and storage survive restarts.
WebKitWebContext* create_web_context(const std::string& name) {
  const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / name;
  const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / name;
  auto data = support::GRef<WebKitWebsiteDataManager>::adopt(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr)));
  const auto memory = web_process_memory_settings();
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(
      WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), "memory-pressure-settings", memory.get(), nullptr));
  webkit_web_context_set_use_system_appearance_for_scrollbars(context, FALSE);
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               (data_dir / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

}  // namespace

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::extension(std::unique_ptr<WebviewExtension> extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

support::Result<std::unique_ptr<Runtime>> Builder::build(context::GeneratedContext context,
                                                         std::vector<std::string> args) {
  ui::mark_ui_thread();
  apply_rendering_workaround();
  start_gtk_named_after_desktop_entry(context.config.identifier);

  std::unique_ptr<Runtime> runtime(new Runtime());
  runtime->web_data_folder_ = web_data_folder_name(args);
  runtime->app_ = std::make_unique<App>(std::move(context), std::move(args));
  runtime->extensions_ = std::move(extensions_);
  auto last_pages = std::make_unique<LastPages>();
  runtime->last_pages_ = last_pages.get();
  runtime->extensions_.push_back(std::move(last_pages));
  runtime->setup_ = std::move(setup_);
  App& app = *runtime->app_;

  if (const auto& tray = app.config().tray) {
    const auto& image = app.context().tray_image;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.rgba.data());
    auto icon = image_from_rgba(Bytes(pixels, pixels + image.rgba.size()), static_cast<std::uint32_t>(image.width),
                                static_cast<std::uint32_t>(image.height));
    if (auto created = app.trays().create(tray->id, icon ? &*icon : nullptr, app.config().identifier); !created)
      support::panic(created.error().message);
  }

  // All plugins are known before the first one runs, so a hand-over served while later
  // plugins are still being set up finds them (and their own not-yet-set-up state).
  for (auto& p : plugins_) app.add_plugin(std::move(p));
  if (auto set_up = app.set_up_plugins(); !set_up) return support::error_of(set_up);
  // Past the hand-over: only the instance that shows windows follows the desktop's style.
  runtime->color_scheme_ = std::make_unique<DesktopColorScheme>();
  return runtime;
}

Runtime::~Runtime() = default;

void Runtime::create_startup_windows() {
  std::vector<std::weak_ptr<WebviewWindow>> windows;
  GtkWidget* first_shown = nullptr;
  for (const auto& config : app_->config().windows) {
    if (!config.create) continue;
    auto window = WebviewWindow::create_frame(*app_, config, extensions_,
                                              [this](const std::string& label) { on_window_destroyed(label); });
    last_pages_->cover(*app_, *window);
    app_->add_window(window);
    for (const auto& plugin : app_->plugins()) plugin->on_window_ready(*app_, window);
    if (config.visible) {
      window->show();
      if (first_shown == nullptr) first_shown = GTK_WIDGET(window->gtk_window());
    }
    windows.push_back(window);
  }
  auto start_engine = [this, windows = std::move(windows)] {
    attach_startup_views(windows);
    if (setup_)
      if (auto done = setup_(*app_); !done)
        support::panic(fmt::format("Failed to setup app: {}", done.error().message));
  };
  // The engine's start holds the loop for a few hundred milliseconds: it begins once the
  // first window has drawn its first frame (the last page's picture), not before the window
  // manager has even mapped it.
  if (first_shown == nullptr) return ui::post(std::move(start_engine));
  after_first_frame(first_shown, kFirstFrameWait, std::move(start_engine));
}

void Runtime::attach_startup_views(const std::vector<std::weak_ptr<WebviewWindow>>& windows) {
  web_context_ = create_web_context(web_data_folder_);
  for (const auto& extension : extensions_) extension->on_web_context(web_context_, *app_);
  register_local_content_scheme(web_context_, [this](WebKitWebView* view) {
    // Local content answers with the origin of the requesting view's own start page.
    const auto* shown_in = View::of(view);
    for (const auto& config : app_->config().windows)
      if (shown_in != nullptr && config.label == shown_in->label()) return origin_of_start_url(config.url);
    return std::string();
  });
  for (const auto& weak : windows)
    if (auto window = weak.lock(); window && window->gtk_window() != nullptr) window->attach_view(web_context_);
}

void Runtime::on_window_destroyed(const std::string& label) {
  // The exit flag goes up before the last window leaves the list: a hand-over served on the
  // bus thread meanwhile finds either the window or the flag, and with the flag it refuses,
  // so its launch waits for the next instance instead of landing in no window.
  const bool last = std::ranges::all_of(app_->window_labels(), [&](const std::string& open) { return open == label; });
  if (last) app_->begin_exit();
  app_->remove_window(label);
  if (last) gtk_main_quit();
}

void Runtime::run() {
  // A logout or a `kill` ends the run the way closing the last window does: the loop stops,
  // the plugins do their exit work and the process ends with status 0, because the shutdown
  // was asked for and completed in order (session managers and service managers read a
  // non-zero status as a failure). The handlers stay installed, so a repeated signal during
  // the exit work cannot cut it short.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        signal,
        [](gpointer app) -> gboolean {
          // A resize the window manager made just before the signal may still wait in the
          // display connection: a round trip queues every event the server has sent, and the
          // loop stops only once the display's events (default priority) are all handled, so
          // the exit work saves the window as the user last saw it.
          static bool quitting = false;
          if (std::exchange(quitting, true)) return G_SOURCE_CONTINUE;
          static_cast<App*>(app)->begin_exit();
          if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
          g_idle_add_full(
              G_PRIORITY_LOW,
              [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
              },
              nullptr, nullptr);
          return G_SOURCE_CONTINUE;
        },
        app_.get());
  ui::post([this] { create_startup_windows(); });
  run_ui_loop();
  app_->run_exit_work();
  support::end_process(0);
}

}  // namespace wick
