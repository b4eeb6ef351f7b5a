/*
 * Shows tray icons through an indicator library bound at run time, and keeps them in a map by id.
 * Pictures travel as files: a worker writes the pixels to the user's cache folder, then posts the
 * path back to the UI thread, which hands it to the indicator. A change counter shared by those
 * steps discards pictures that were overtaken.
 */
#include "shell/tray.h"

#include "shell/ui_thread.h"
#include "support/gobject_ptr.h"
#include "support/shared_library.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <fmt/format.h>
#include <functional>

namespace wick {
namespace {

// The few entry points used, with the library's C signatures.
struct IndicatorLibrary {
  void* (*create)(const char* id, const char* icon_name, int category) = nullptr;
  void (*set_status)(void* indicator, int status) = nullptr;
  void (*set_icon)(void* indicator, const char* icon_name, const char* description) = nullptr;
  void (*set_menu)(void* indicator, GtkMenu* menu) = nullptr;
  void (*set_label)(void* indicator, const char* label, const char* guide) = nullptr;
};
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusPassive = 0;
constexpr int kStatusActive = 1;

// Loaded once, kept until the process ends; nullptr when no library has every entry.
const IndicatorLibrary* indicator_library() {
  const auto& library = support::loaded_library<IndicatorLibrary>(
      {"libayatana-appindicator3.so.1", "libappindicator3.so.1", "libayatana-appindicator3.so", "libappindicator3.so"},
      [](const support::EntryPoints& found, IndicatorLibrary& entries) {
        return found.bind(entries.create, "app_indicator_new") &&
               found.bind(entries.set_status, "app_indicator_set_status") &&
               found.bind(entries.set_icon, "app_indicator_set_icon_full") &&
               found.bind(entries.set_menu, "app_indicator_set_menu") &&
               found.bind(entries.set_label, "app_indicator_set_label");
      });
  return library ? &*library : nullptr;
}

// Written beside and renamed, so a concurrent start never sees half a file.
std::string icon_file(const Image& image, const std::filesystem::path& dir, const std::string& id) {
  const auto bytes = std::string_view(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
  // The name joins the id and a 16-digit hash of the pixel bytes: id "main" with hash 0x2a gives
  // main-000000000000002a.png.
  const auto path = dir / fmt::format("{}-{:016x}.png", id, std::hash<std::string_view>{}(bytes));
  // Only a finished file is renamed to this name, so one that exists can be reused without
  // encoding again.
  if (std::filesystem::exists(path)) return path;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const auto pixbuf = pixbuf_of(image);
  const auto partial = path.string() + ".partial";
  if (gdk_pixbuf_save(pixbuf.get(), partial.c_str(), "png", nullptr, nullptr)) g_rename(partial.c_str(), path.c_str());
  return path;
}

}  // namespace

TrayIcon::TrayIcon(std::string id, void* indicator, std::filesystem::path icon_dir, WorkerPool& workers)
    : id_(std::move(id)), indicator_(indicator), icon_dir_(std::move(icon_dir)), workers_(workers) {}

TrayIcon::~TrayIcon() {
  // The menu's callback holds the bare indicator pointer, so the menu must go before the indicator
  // is released; left to member destruction it would go after.
  menu_.reset();
  g_object_unref(indicator_);
}

void TrayIcon::set_icon(const Image* icon) {
  // Counted even when the icon is cleared, so a picture still being written cannot reappear
  // afterwards. With two quick calls, the file of change 1 finds the counter at 2 and is dropped.
  const auto change = ++icon_changes_;
  if (icon == nullptr) return show_icon_file("");
  // The worker gets its own copy of the pixels and only a weak reference, so a pending write does
  // not keep the icon alive.
  workers_.submit([image = *icon, dir = icon_dir_, id = id_, tray = weak_from_this(), change] {
    // The path capture is evaluated here on the worker, so encoding and disk writes are over
    // before anything is posted to the UI thread.
    ui::post([tray, change, path = icon_file(image, dir, id)] {
      if (auto shown = tray.lock(); shown && shown->icon_changes_ == change) shown->show_icon_file(path);
    });
  });
}

void TrayIcon::show_icon_file(const std::string& path) {
  // Trays::create makes an icon only once the library has loaded, and the library stays loaded, so
  // the pointer is not null here.
  indicator_library()->set_icon(indicator_, path.c_str(), nullptr);
}

void TrayIcon::set_menu(std::shared_ptr<MenuEntry> menu) {
  menu_.reset();
  // The indicator keeps its own reference to the menu it shows; it takes no "none".
  auto show = [indicator = indicator_](GtkWidget* built) {
    const auto owned = support::GRef<GtkWidget>::ref(built);
    indicator_library()->set_menu(indicator, GTK_MENU(owned.get()));
  };
  // An empty menu takes the old one's place, which the indicator would otherwise keep showing
  // through its own reference.
  if (!menu) return show(gtk_menu_new());
  menu_ = std::make_unique<ShownMenu>(std::move(menu), false, nullptr, show);
}

void TrayIcon::set_title(const std::string& title) { indicator_library()->set_label(indicator_, title.c_str(), ""); }

void TrayIcon::set_visible(bool visible) {
  indicator_library()->set_status(indicator_, visible ? kStatusActive : kStatusPassive);
}

support::Result<std::shared_ptr<TrayIcon>> Trays::create(const std::string& id, const Image* icon,
                                                         const std::string& panel_id) {
  const auto* library = indicator_library();
  if (library == nullptr) return support::fail("Failed to load ayatana-appindicator3 or appindicator3 dynamic library");
  const auto icon_dir = std::filesystem::path(g_get_user_cache_dir()) / app_identifier_ / "tray";
  auto tray = std::make_shared<TrayIcon>(
      id, library->create((panel_id.empty() ? id : panel_id).c_str(), "", kCategoryApplicationStatus), icon_dir,
      workers_);
  // Needs the shared pointer made above, because set_icon takes a weak reference to the icon. The
  // picture may arrive after the icon turns visible.
  tray->set_icon(icon);
  tray->set_visible(true);
  icons_[id] = tray;
  return tray;
}

std::shared_ptr<TrayIcon> Trays::find(std::string_view id) const {
  auto it = icons_.find(id);
  return it == icons_.end() ? nullptr : it->second;
}

bool Trays::remove(std::string_view id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return false;
  // A page may still hold the icon by a resource id; it leaves the panel now all the same.
  it->second->set_visible(false);
  icons_.erase(it);
  return true;
}

}  // namespace wick
