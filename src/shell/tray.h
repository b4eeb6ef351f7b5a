#pragma once
// Tray icons, shown through the desktop's application-indicator library, which is loaded at
// run time when the first icon is made. UI thread only.
#include "shell/image.h"
#include "shell/menu.h"
#include "shell/worker_pool.h"
#include "support/error.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace wick {

class TrayIcon : public std::enable_shared_from_this<TrayIcon> {
 public:
  TrayIcon(std::string id, void* indicator, std::filesystem::path icon_dir, WorkerPool& workers);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const { return id_; }
  // The indicator shows pictures from files: the pixels are written once into the icon
  // directory, under a name that changes with them, by a worker (encoding and writing wait on
  // the disk); the icon shows the picture once its file is there, unless a later one replaced
  // it meanwhile. Without an image the icon shows none, at once.
  void set_icon(const Image* icon);
  // The menu the icon opens (on any click: the indicator reports no clicks of its own);
  // nullptr removes it.
  void set_menu(std::shared_ptr<MenuEntry> menu);
  // Text beside the icon, where the panel shows such labels.
  void set_title(const std::string& title);
  void set_visible(bool visible);
  void set_icon_dir(std::filesystem::path dir) { icon_dir_ = std::move(dir); }

 private:
  void show_icon_file(const std::string& path);

  std::string id_;
  void* indicator_;  // the library's object, released with the icon
  std::filesystem::path icon_dir_;
  WorkerPool& workers_;
  std::uint64_t icon_changes_ = 0;  // set_icon calls so far: only the last one's file is shown
  std::unique_ptr<ShownMenu> menu_;
};

// The application's tray icons by id.
class Trays {
 public:
  // `workers` write the icons' files.
  Trays(std::string app_identifier, WorkerPool& workers)
      : app_identifier_(std::move(app_identifier)), workers_(workers) {}

  // Replaces an icon of the same id. Fails when no indicator library loads. The panel knows
  // the icon by `panel_id`, or by `id` when that is empty: the app's own tray gives the
  // desktop entry's id, so the desktop ties the icon to the app's entry.
  support::Result<std::shared_ptr<TrayIcon>> create(const std::string& id, const Image* icon,
                                                    const std::string& panel_id = {});
  std::shared_ptr<TrayIcon> find(std::string_view id) const;
  bool remove(std::string_view id);

 private:
  std::string app_identifier_;
  WorkerPool& workers_;
  std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> icons_;
};

}  // namespace wick
