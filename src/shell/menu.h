#pragma once
// Menus that pages build: a tree of entries kept as plain data, shown with GTK as a pop-up,
// a window's menu bar or a tray icon's menu. Entries are built, changed and shown on the UI
// thread only. A shown menu is rebuilt from the tree after every change (menus are small),
// so one entry may sit in several menus and show the same everywhere.
#include "shell/channel.h"
#include "shell/image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming): GTK's own type
// names, declared here so that the headers including this one need not include GTK
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

namespace wick {

enum class MenuKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

// Items whose action is the shell's own. The desktop-specific ones of other systems (a
// services menu, hiding other applications) show nothing here.
enum class PredefinedItem {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  fullscreen,
  hide,
  close_window,
  quit,
  about,
  shown_elsewhere
};

struct MenuEntry {
  MenuKind kind = MenuKind::MenuItem;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;       // Check
  std::string accelerator;    // "CmdOrCtrl+Shift+S"; empty: none
  std::optional<Image> icon;  // Icon
  PredefinedItem predefined = PredefinedItem::separator;
  std::string about_name, about_version;          // Predefined About: what its dialog shows
  std::vector<std::shared_ptr<MenuEntry>> items;  // Menu and Submenu
  std::optional<Channel> on_click;                // receives the entry's id on every click

  bool holds_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
};

// Whether GTK reads `accelerator` ("Ctrl+Q", "CmdOrCtrl+Shift+Plus", "F5"); empty is none.
bool is_valid_accelerator(const std::string& accelerator);

// Every shown menu is rebuilt on the loop's next turn (UI thread).
void menus_changed();

// A GTK menu (or menu bar) kept in step with a tree: `show` gets fresh widgets now and after
// every change. Predefined window and editing actions act on `window`, or on the active
// window when there is none.
// A menu bar also gives the window its items' accelerators.
class ShownMenu {
 public:
  ShownMenu(std::shared_ptr<MenuEntry> menu, bool bar, GtkWindow* window, std::function<void(GtkWidget* built)> show);
  ~ShownMenu();
  ShownMenu(const ShownMenu&) = delete;
  ShownMenu& operator=(const ShownMenu&) = delete;

  const std::shared_ptr<MenuEntry>& menu() const { return menu_; }
  void rebuild();

 private:
  std::shared_ptr<MenuEntry> menu_;
  bool bar_;
  GtkWindow* window_;  // cleared by GTK when the window goes
  GtkAccelGroup* accelerators_ = nullptr;
  std::function<void(GtkWidget*)> show_;
};

// Pops `menu` up over `window`, at `x`, `y` in the window's logical pixels, or at the pointer.
void popup_menu(const MenuEntry& menu, GtkWindow* window, std::optional<std::pair<int, int>> at);

}  // namespace wick
