#include "shell/tray.h"

#include "shell/icon_pixbuf.h"
#include "support/panic.h"

#include <dlfcn.h>
#include <glib/gstdio.h>

#include <fmt/format.h>
#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

namespace wick {
namespace {

// The few entry points we use, with the library's C signatures.
using IndicatorNew = void* (*)(const char* id, const char* icon_name, int category);
using IndicatorSetStatus = void (*)(void* indicator, int status);
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

void* load_indicator_library() {
  for (const char* name :
       {"libayatana-appindicator3.so.1", "libappindicator3.so.1", "libayatana-appindicator3.so", "libappindicator3.so"})
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) return handle;
  return nullptr;
}

// The indicator takes an icon by file name, so the compiled-in pixels are written once to
// the user's cache under a name that changes with the pixels.
std::string icon_file(const context::Image& image, const std::string& app_identifier, const std::string& id) {
  const auto bytes = std::string_view(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
  const auto dir = std::filesystem::path(g_get_user_cache_dir()) / app_identifier / "tray";
  const auto path = dir / fmt::format("{}-{:016x}.png", id, std::hash<std::string_view>{}(bytes));
  if (std::filesystem::exists(path)) return path;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const auto pixbuf = icon_pixbuf(image);
  // Written beside and renamed, so a concurrent start never sees half a file.
  const auto partial = path.string() + ".partial";
  if (gdk_pixbuf_save(pixbuf.get(), partial.c_str(), "png", nullptr, nullptr)) g_rename(partial.c_str(), path.c_str());
  return path;
}

}  // namespace

void create_tray_icon(const std::string& id, const context::Image& image, const std::string& app_identifier) {
  void* library = load_indicator_library();
  if (library == nullptr) support::panic("Failed to load ayatana-appindicator3 or appindicator3 dynamic library");
  auto indicator_new = reinterpret_cast<IndicatorNew>(dlsym(library, "app_indicator_new"));
  auto set_status = reinterpret_cast<IndicatorSetStatus>(dlsym(library, "app_indicator_set_status"));
  if (indicator_new == nullptr || set_status == nullptr)
    support::panic("Failed to load ayatana-appindicator3 or appindicator3 dynamic library");
  // The indicator lives until the process ends; the library stays loaded with it.
  void* indicator = indicator_new(id.c_str(), icon_file(image, app_identifier, id).c_str(), kCategoryApplicationStatus);
  set_status(indicator, kStatusActive);
}

}  // namespace wick
