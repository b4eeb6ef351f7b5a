/*
 * Turns trees of menu entries into GTK widgets, and activations of those widgets back into actions
 * and messages. Building walks the tree recursively and translates its labels and shortcuts into
 * GTK's notation on the way. Living ShownMenu objects sit in one shared list, and menus_changed
 * posts a single task that has each of them build its widgets afresh; popup_menu instead builds
 * once and destroys the widgets after closing. Widgets refer to their entries weakly, so the
 * tree's owners decide how long it lives. The list and the pending flag have no lock and belong to
 * the UI thread.
 */
#include "shell/menu.h"

#include "shell/gdk_window_state.h"
#include "shell/ui_thread.h"
#include "support/ascii.h"
#include "support/gobject_ptr.h"
#include "support/signal.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <utility>

namespace wick {
namespace {

// A key of 0 is how GTK reports text it cannot read; parse_accelerator never returns one.
struct Accelerator {
  guint key = 0;
  GdkModifierType modifiers{};
};

// "CmdOrCtrl+Shift+S" in GTK's own words ("<Control><Shift>s"). On this desktop the command
// key of other systems is Control.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // Spelled in lower case because each part is lowered before the search. "cmd" and "command"
  // alone give Super; only the spellings that also name control give Control.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kModifiers{{
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"cmdorctrl", "<Control>"},
      {"commandorcontrol", "<Control>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"super", "<Super>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
  }};
  // Key names that GTK spells differently. A name missing here is passed on as written.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKeys{{
      {"esc", "Escape"},
      {"enter", "Return"},
      {"backspace", "BackSpace"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
  }};
  // Every part before the last "+" must be a modifier and the rest is the key: "Alt+Esc" becomes
  // "<Alt>Escape". "Ctrl++" is refused, since its second part is an empty modifier.
  std::string gtk;
  for (auto rest = text;;) {
    const auto plus = rest.find('+');
    const auto part = rest.substr(0, plus);
    const auto lower = support::ascii_lower(part);
    if (plus == std::string_view::npos) {
      const auto named =
          std::ranges::find(kKeys, std::string_view(lower), &std::pair<std::string_view, std::string_view>::first);
      // A single character is lowered so that "S" and "s" mean the same key. Longer names keep
      // their case, which matters in GTK's key names.
      if (named != kKeys.end())
        gtk += named->second;
      else
        gtk += part.size() == 1 ? lower : std::string(part);
      break;
    }
    const auto modifier =
        std::ranges::find(kModifiers, std::string_view(lower), &std::pair<std::string_view, std::string_view>::first);
    // One unknown modifier refuses the whole text; skipping it would turn "Foo+S" into a bare "s".
    if (modifier == kModifiers.end()) return std::nullopt;
    gtk += modifier->second;
    rest.remove_prefix(plus + 1);
  }
  Accelerator accelerator;
  gtk_accelerator_parse(gtk.c_str(), &accelerator.key, &accelerator.modifiers);
  // Also the way out for an empty text and for one that ends in "+", which name no key.
  if (accelerator.key == 0) return std::nullopt;
  return accelerator;
}

// "&File" marks F as the mnemonic and "&&" is a literal "&"; GTK writes "_File" and "__".
std::string mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Doubled, or GTK would take it as a mnemonic mark: "my_file" becomes "my__file".
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&' && i + 1 < text.size()) {
      // "Cut && &Paste" becomes "Cut & _Paste": a pair is consumed together, a single "&" marks
      // the next character. An "&" at the very end has nothing to mark and is copied as it is.
      const bool literal = text[i + 1] == '&';
      out += literal ? '&' : '_';
      if (literal) ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The pointers do not own: the constructor of ShownMenu adds its object and the destructor takes
// it out.
std::vector<ShownMenu*>& shown_menus() {
  static std::vector<ShownMenu*> all;
  return all;
}

// Null when none of the application's own windows is active. Only the list is freed; the window is
// returned without a reference, for immediate use.
GtkWindow* active_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  for (GList* it = toplevels; it != nullptr && active == nullptr; it = it->next)
    if (gtk_window_is_active(GTK_WINDOW(it->data))) active = GTK_WINDOW(it->data);
  g_list_free(toplevels);
  return active;
}

// Does nothing unless a web view has the focus.
void run_editing_command(GtkWindow* window, const char* command) {
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus))
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
}

// Quit and About come first because they need no window, as in a menu shown without one. The
// others act on the window the menu belongs to, or else on the active one, and do nothing when
// there is neither.
void run_predefined(const MenuEntry& entry, GtkWindow* shown_on) {
  if (entry.predefined == PredefinedItem::quit) return gtk_main_quit();
  if (entry.predefined == PredefinedItem::about)
    return gtk_show_about_dialog(shown_on, "program-name", entry.about_name.c_str(), "version",
                                 entry.about_version.c_str(), nullptr);
  GtkWindow* window = shown_on != nullptr ? shown_on : active_window();
  if (window == nullptr) return;
  switch (entry.predefined) {
    case PredefinedItem::copy:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_COPY);
    case PredefinedItem::cut:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_CUT);
    case PredefinedItem::paste:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_PASTE);
    case PredefinedItem::select_all:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case PredefinedItem::undo:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_UNDO);
    case PredefinedItem::redo:
      return run_editing_command(window, WEBKIT_EDITING_COMMAND_REDO);
    case PredefinedItem::minimize:
      return gtk_window_iconify(window);
    case PredefinedItem::maximize:
      return gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    case PredefinedItem::fullscreen:
      // GTK 3 can tell whether a window is maximized but has no such query for fullscreen, hence
      // the look at the window's state.
      return has_state(window, GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(window)
                                                            : gtk_window_fullscreen(window);
    case PredefinedItem::hide:
      return gtk_widget_hide(GTK_WIDGET(window));
    case PredefinedItem::close_window:
      return gtk_window_close(window);
    default:
      return;
  }
}

// Handed down unchanged to every submenu. It lives only while widgets are built, so click handlers
// copy the window out of it.
struct Build {
  GtkWindow* window;            // where predefined items act; nullptr: the active window
  GtkAccelGroup* accelerators;  // a menu bar's: the window answers its items' keys
};

// Declared early because build_item calls it for submenus and it calls build_item for each entry.
void fill(GtkMenuShell* shell, const std::vector<std::shared_ptr<MenuEntry>>& items, const Build& build);

GtkWidget* labelled_item(const MenuEntry& entry) {
  const auto label = mnemonic(entry.text);
  if (entry.kind == MenuKind::Check) {
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(label.c_str());
    // Changing the state emits "activate", so this must happen before build_item connects its
    // handler. Otherwise building a checked item would count as a click: it would be sent to the
    // page and start another rebuild.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    return item;
  }
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label.c_str());
  if (entry.kind == MenuKind::Icon && entry.icon) {
    // The item's label moves into a box beside the picture.
    GtkWidget* text = gtk_bin_get_child(GTK_BIN(item));
    // Removing the label drops the item's reference, perhaps the last; this one keeps it alive
    // until the box holds it.
    g_object_ref(text);
    gtk_container_remove(GTK_CONTAINER(item), text);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    auto pixbuf = pixbuf_of(*entry.icon);
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(pixbuf.get()));
    // Packed last: show_accelerator finds the label as the box's last child.
    gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
    g_object_unref(text);
    gtk_container_add(GTK_CONTAINER(item), box);
  }
  return item;
}

void show_accelerator(GtkWidget* item, const MenuEntry& entry, const Build& build) {
  const auto accelerator = parse_accelerator(entry.accelerator);
  if (!accelerator) return;
  // With a group the key works and is shown beside the label. Without one, in pop-ups and menus
  // that are no bar, the code below only writes it into the label and pressing it does nothing.
  if (build.accelerators != nullptr) {
    gtk_widget_add_accelerator(item, "activate", build.accelerators, accelerator->key, accelerator->modifiers,
                               GTK_ACCEL_VISIBLE);
    return;
  }
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_BOX(child)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(child));
    child = GTK_WIDGET(g_list_last(children)->data);
    g_list_free(children);
  }
  if (GTK_IS_ACCEL_LABEL(child))
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), accelerator->key, accelerator->modifiers);
}

// Returns null for an entry that shows nothing here, which fill skips.
GtkWidget* build_item(const std::shared_ptr<MenuEntry>& entry, const Build& build) {
  if (entry->kind == MenuKind::Predefined && entry->predefined == PredefinedItem::separator)
    return gtk_separator_menu_item_new();
  if (entry->kind == MenuKind::Predefined && entry->predefined == PredefinedItem::shown_elsewhere) return nullptr;
  GtkWidget* item = labelled_item(*entry);
  gtk_widget_set_sensitive(item, entry->enabled);
  // Leaves before the shortcut and the click handler: opening a submenu sends no id.
  if (entry->holds_items()) {
    GtkWidget* submenu = gtk_menu_new();
    fill(GTK_MENU_SHELL(submenu), entry->items, build);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    return item;
  }
  show_accelerator(item, *entry, build);
  // The entry is held weakly: a menu the page let go of leaves its shown widgets inert.
  support::connect<void(GtkMenuItem*)>(
      item, "activate", [weak = std::weak_ptr<MenuEntry>(entry), window = build.window](GtkMenuItem* activated) {
        auto clicked = weak.lock();
        if (!clicked) return;
        if (clicked->kind == MenuKind::Check) {
          // GTK has already flipped the check when this handler runs, so the new state is copied
          // to the entry. The rebuild then brings other menus with the same entry into line; being
          // posted, it does not replace this widget in the middle of its own signal.
          clicked->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(activated)) != FALSE;
          menus_changed();
        }
        if (clicked->kind == MenuKind::Predefined) run_predefined(*clicked, window);
        if (clicked->on_click) clicked->on_click->send(clicked->id);
      });
  return item;
}

void fill(GtkMenuShell* shell, const std::vector<std::shared_ptr<MenuEntry>>& items, const Build& build) {
  for (const auto& entry : items)
    if (GtkWidget* item = build_item(entry, build)) gtk_menu_shell_append(shell, item);
}

}  // namespace

// Uses the parser that building uses, so a text accepted here is one the menu can show.
bool is_valid_accelerator(const std::string& accelerator) {
  return accelerator.empty() || parse_accelerator(accelerator).has_value();
}

void menus_changed() {
  static bool pending = false;
  // Several changes in one turn share one rebuild: the first sets the flag and posts, the others
  // return.
  if (std::exchange(pending, true)) return;
  ui::post([] {
    // Cleared before rebuilding, so that a change made during the rebuild posts another.
    pending = false;
    // A rebuild may not add or remove shown menus, but copy anyway: the list is tiny.
    for (auto* shown : std::vector(shown_menus())) shown->rebuild();
  });
}

ShownMenu::ShownMenu(std::shared_ptr<MenuEntry> menu, bool bar, GtkWindow* window, std::function<void(GtkWidget*)> show)
    : menu_(std::move(menu)), bar_(bar), window_(window), show_(std::move(show)) {
  // GTK writes null to this member's address when the window is finalized, so the object must stay
  // where it is.
  if (window_ != nullptr) g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  shown_menus().push_back(this);
  // Calls `show` before the constructor returns, so whatever it uses must be ready by then.
  rebuild();
}

ShownMenu::~ShownMenu() {
  std::erase(shown_menus(), this);
  // With the window gone there is nothing to detach. Otherwise the weak pointer has to be removed,
  // or GTK would later write into freed memory. The widgets built last stay with whoever `show`
  // gave them to.
  if (window_ == nullptr) return;
  if (accelerators_ != nullptr) gtk_window_remove_accel_group(window_, accelerators_);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

void ShownMenu::rebuild() {
  if (bar_ && window_ != nullptr) {
    // A new group for each build takes the old items' keys off the window, including those of
    // entries that have since left the tree.
    if (accelerators_ != nullptr) gtk_window_remove_accel_group(window_, accelerators_);
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators_);
    g_object_unref(accelerators_);  // the window holds it
  }
  GtkWidget* built = bar_ ? gtk_menu_bar_new() : gtk_menu_new();
  fill(GTK_MENU_SHELL(built), menu_->items, {window_, bar_ ? accelerators_ : nullptr});
  gtk_widget_show_all(built);
  show_(built);
}

// `window` must be realized, since its GdkWindow is used below. The pop-up is not in the shared
// list: a change to the tree while it is open does not alter it.
void popup_menu(const MenuEntry& menu, GtkWindow* window, std::optional<std::pair<int, int>> at) {
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu.items, {window, nullptr});
  gtk_widget_show_all(popup);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  // Gone once closed; an item's click runs after the menu closes, so not before.
  support::connect<void(GtkMenuShell*)>(popup, "deactivate", [](GtkMenuShell* closed) {
    ui::post([menu = support::GRef<GtkWidget>::ref(GTK_WIDGET(closed))] { gtk_widget_destroy(menu.get()); });
  });
  // A page's call is no input event of GTK's: the menu takes the pointer as if clicked now.
  GdkWindow* over = gtk_widget_get_window(GTK_WIDGET(window));
  const std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> trigger(gdk_event_new(GDK_BUTTON_PRESS), gdk_event_free);
  // Freeing the event releases its window, so the event needs a reference of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(over));
  trigger->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(trigger.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(over))));
  if (!at) return gtk_menu_popup_at_pointer(GTK_MENU(popup), trigger.get());
  // A rectangle of one pixel whose top left corner meets the menu's: with 40, 60 the menu opens at
  // 40, 60, unless GTK shifts it to fit the screen.
  const GdkRectangle point{at->first, at->second, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(popup), over, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger.get());
}

}  // namespace wick
