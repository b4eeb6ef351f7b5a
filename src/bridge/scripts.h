#pragma once
// The scripts injected into every page's top frame at document start, in the order they
// must run, and the one-off scripts the core evaluates in a page (answers, events, channels).
#include "shell/command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wick::bridge {

struct PageIdentity {
  std::string window_label;
  std::string webview_label;
};

// Per-run values the injected scripts carry. The invoke key is a secret: it goes into the
// transport script and nowhere else.
struct ScriptValues {
  std::string invoke_key;
  bool freeze_prototype = false;
};

std::vector<std::string> init_scripts(const ScriptValues& values, const PageIdentity& page);

// A JavaScript expression for a value handed to a page function: a JSON literal (or, for a
// long object or array, a JSON.parse of it, which the engine reads faster), or an
// ArrayBuffer for bytes.
std::string js_value(const Payload& value);

// Runs callback `id` of the page's callback table with `argument` (a JS expression).
std::string run_callback_script(std::uint32_t id, std::string_view argument);
// The same with a value, written straight into the script (as js_value would write it).
std::string run_callback_value_script(std::uint32_t id, const Payload& value);

// `text` as a JavaScript string literal.
std::string js_string(std::string_view text);

}  // namespace wick::bridge
