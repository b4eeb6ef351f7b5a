/*
 * Turns the JSON arguments of event calls into typed targets and checked names, and turns targets
 * back into JSON. One table of kind names serves both directions, so a target that the encoder
 * writes can be read back by the decoder. Both decoders start from the string decoder and pass its
 * error on before they make checks of their own. The name check stands apart from its decoder and
 * answers with a plain bool.
 */
#include "bridge/event_args.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <utility>

namespace wick::bridge {
namespace {

using K = EventTarget::Kind;

constexpr std::pair<std::string_view, K> kKinds[] = {
    {"Any", K::Any},       {"AnyLabel", K::AnyLabel}, {"App", K::App},
    {"Window", K::Window}, {"Webview", K::Webview},   {"WebviewWindow", K::WebviewWindow},
};

}  // namespace

bool is_valid_event_name(std::string_view name) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // Reads one code point and moves `i` past it, which is why the loop has no step of its own:
    // for "é-1" `i` goes 0, 2, 3, 4. Malformed UTF-8 gives a negative `c`, and the name is
    // refused.
    U8_NEXT(text, i, length, c);  // NOLINT(bugprone-inc-dec-in-conditions): inside ICU's macro
    if (c < 0) return false;
    if (!u_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

nlohmann::json target_json(const EventTarget& target) {
  for (const auto& [name, kind] : kKinds) {
    if (kind != target.kind) continue;
    if (kind == K::Any || kind == K::App) return {{"kind", name}};
    return {{"kind", name}, {"label", target.label}};
  }
  // Reached only by a kind that kKinds does not list, so a new kind needs a row there.
  return nullptr;
}

}  // namespace wick::bridge

namespace wick {

support::Result<EventTarget> JsonDecoder<EventTarget>::decode(const nlohmann::json& value) {
  using bridge::K;
  if (!value.is_object())
    return std::unexpected(json_decode::invalid_type(value, "internally tagged enum EventTarget"));
  auto kind_field = value.find("kind");
  if (kind_field == value.end()) return support::fail("missing field `kind`");
  auto kind_name = JsonDecoder<std::string>::decode(*kind_field);
  if (!kind_name) return support::error_of(kind_name);
  for (const auto& [name, kind] : bridge::kKinds) {
    if (*kind_name != name) continue;
    // These two kinds carry no label; one sent along is ignored, not refused.
    if (kind == K::Any || kind == K::App) return EventTarget{kind, ""};
    auto label_field = value.find("label");
    if (label_field == value.end()) return support::fail("missing field `label`");
    auto label = JsonDecoder<std::string>::decode(*label_field);
    if (!label) return support::error_of(label);
    return EventTarget{kind, std::move(*label)};
  }
  // The list in the message is written by hand and has to follow kKinds.
  return support::fail(fmt::format(
      "unknown variant `{}`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`",
      *kind_name));
}

support::Result<bridge::EventName> JsonDecoder<bridge::EventName>::decode(const nlohmann::json& value) {
  auto name = JsonDecoder<std::string>::decode(value);
  if (!name) return support::error_of(name);
  if (!bridge::is_valid_event_name(*name))
    return support::fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return bridge::EventName{std::move(*name)};
}

}  // namespace wick
