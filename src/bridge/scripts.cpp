/*
 * Builds JavaScript source text from embedded scripts and C++ values. The start-up scripts are
 * copies of embedded texts, some with placeholders filled in, listed in running order. The one-off
 * callback scripts are a shared call prefix, an argument expression and a closing parenthesis.
 * Payloads become expressions through one helper that writes at the end of the caller's string, so
 * a script grows in place around its value.
 */
#include "bridge/scripts.h"

#include "support/embedded.h"
#include "support/json_text.h"

#include <charconv>
#include <string>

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
    // The search resumes after the inserted literal, so a value that holds its own placeholder
    // text is not expanded again and the loop ends.
    for (auto at = script.find(placeholder); at != std::string::npos;
         at = script.find(placeholder, at + literal.size()))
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
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_bridge_object)),
      fill(text_of(SUPPORT_EMBEDDED_SPAN(wick_js_metadata)),
           {{"window_label", js_string(page.window_label)}, {"webview_label", js_string(page.webview_label)}}),
      fill(text_of(SUPPORT_EMBEDDED_SPAN(wick_js_core)),
           {{"invoke_key", js_string(values.invoke_key)},
            {"freeze_prototype", values.freeze_prototype ? "true" : "false"}}),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_event_plugin)),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_path_plugin)),
      text_of(SUPPORT_EMBEDDED_SPAN(wick_js_drag)),
  };
}

std::string js_string(std::string_view text) { return support::write_json_string(text); }

namespace {

void append_js_value(std::string& out, const Payload& value) {
  if (const auto* bytes = std::get_if<Bytes>(&value)) {
    // A byte takes at most three digits and a comma; the wrapper text is 25 characters, which the
    // extra 32 cover.
    out.reserve(out.size() + bytes->size() * 4 + 32);
    out += "new Uint8Array([";
    char digits[4];
    for (std::size_t i = 0; i < bytes->size(); ++i) {
      if (i > 0) out += ',';
      // to_chars writes no terminating null, so the append must stop at the end it returns.
      const auto end = std::to_chars(digits, digits + sizeof digits, (*bytes)[i]).ptr;
      out.append(digits, end);
    }
    out += "]).buffer";
    return;
  }
  const auto& json = std::get<Json>(value);
  const auto start = out.size();
  support::append_json(out, json);
  // Only the text added here is measured, because `out` may already hold a callback prefix. A text
  // of exactly 10240 characters stays a literal, and so does a long plain string.
  if (out.size() - start > kJsonParseThreshold && (json.is_object() || json.is_array())) {
    const std::string text = out.substr(start);
    out.resize(start);
    out += "JSON.parse(";
    // The JSON is encoded a second time, as a string: {"a":1} becomes "{\"a\":1}".
    out += js_string(text);
    out += ")";
  }
}

std::string callback_prefix(std::uint32_t id) {
  return "window.__WICK_INTERNALS__.runCallback(" + std::to_string(id) + ", ";
}

}  // namespace

std::string js_value(const Payload& value) {
  std::string out;
  append_js_value(out, value);
  return out;
}

// `argument` goes in unescaped, so plain text must pass through js_string first.
std::string run_callback_script(std::uint32_t id, std::string_view argument) {
  std::string script = callback_prefix(id);
  script += argument;
  script += ")";
  return script;
}

std::string run_callback_value_script(std::uint32_t id, const Payload& value) {
  std::string script = callback_prefix(id);
  append_js_value(script, value);
  script += ")";
  return script;
}

}  // namespace wick::bridge
