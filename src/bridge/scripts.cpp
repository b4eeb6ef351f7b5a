#include "bridge/scripts.h"

#include "support/embedded.h"

#include <string>

SUPPORT_DECLARE_EMBEDDED(wick_js_window_ipc)
SUPPORT_DECLARE_EMBEDDED(wick_js_bridge_object)
SUPPORT_DECLARE_EMBEDDED(wick_js_metadata)
SUPPORT_DECLARE_EMBEDDED(wick_js_core)
SUPPORT_DECLARE_EMBEDDED(wick_js_event_plugin)
SUPPORT_DECLARE_EMBEDDED(wick_js_path_plugin)
SUPPORT_DECLARE_EMBEDDED(wick_js_drag)

namespace wick::bridge {
namespace {

std::string text_of(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Replaces each `__WICK_TEMPLATE_<name>__` with its value, which callers give already as a
// JavaScript literal (JSON-encoded), so no value can break out of its place.
std::string fill(std::string script, std::initializer_list<std::pair<std::string_view, std::string>> values) {
  for (const auto& [name, literal] : values) {
    const std::string placeholder = "__WICK_TEMPLATE_" + std::string(name) + "__";
    for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at + literal.size()))
      script.replace(at, placeholder.size(), literal);
  }
  return script;
}

// Long JSON texts are handed over as JSON.parse('...'): the engine parses JSON much faster
// than the same text as a script literal.
constexpr std::size_t kJsonParseThreshold = 10240;

}  // namespace

std::vector<std::string> init_scripts(const ScriptValues& values, const PageIdentity& page) {
  return {
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_window_ipc)),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_bridge_object)),
      fill(text_of(SUPPORT_EMBEDDED_SPAN(wick_js_metadata)),
           {{"window_label", js_string(page.window_label)}, {"webview_label", js_string(page.webview_label)}}),
      fill(text_of(SUPPORT_EMBEDDED_SPAN(wick_js_core)),
           {{"invoke_key", js_string(values.invoke_key)}, {"freeze_prototype", values.freeze_prototype ? "true" : "false"}}),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_event_plugin)),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_path_plugin)),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_drag)),
  };
}

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string js_string(std::string_view text) { return dump_json(nlohmann::json(std::string(text))); }

std::string js_value(const Payload& value) {
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    std::string out = "new Uint8Array([";
    out.reserve(out.size() + bytes->size() * 4 + 10);
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string((*bytes)[i]);
    }
    out += "]).buffer";
    return out;
  }
  std::string text = dump_json(std::get<nlohmann::json>(value));
  if (text.size() > kJsonParseThreshold && (text.front() == '{' || text.front() == '['))
    return "JSON.parse(" + js_string(text) + ")";
  return text;
}

std::string run_callback_script(std::uint32_t id, std::string_view argument) {
  std::string script = "window.__WICK_INTERNALS__.runCallback(";
  script += std::to_string(id);
  script += ", ";
  script += argument;
  script += ")";
  return script;
}

}  // namespace wick::bridge
