#pragma once
// The compiled-in configuration record. Built once in the generated context and read-only
// for the life of the process; every feature reads its settings from here.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace context {

struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;  // absolute URL the web view loads
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false, always_on_bottom = false;
  bool skip_taskbar = false;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  bool devtools = false;
};

struct SecurityConfig {
  bool freeze_prototype = false;
};

// The pixels are the context's tray image.
struct TrayConfig {
  std::string id;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<TrayConfig> tray;
  std::map<std::string, nlohmann::json, std::less<>> plugins;

  // A plugin's section, or nullopt when the record has none (not an empty object).
  std::optional<nlohmann::json> plugin_section(std::string_view name) const {
    auto it = plugins.find(name);
    if (it == plugins.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace context
