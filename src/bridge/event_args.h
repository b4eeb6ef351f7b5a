#pragma once
// The argument types of the event commands: targets and event names.
#include "shell/events.h"
#include "shell/json_decode.h"

#include <string>
#include <string_view>

namespace wick::bridge {

// Letters and digits in the Unicode sense, "-", "/", ":" and "_"; the empty name too.
bool is_valid_event_name(std::string_view name);

// An event name argument: a string that passes is_valid_event_name.
struct EventName {
  std::string value;
};

nlohmann::json target_json(const EventTarget& target);

}  // namespace wick::bridge

namespace wick {

// {"kind": "Window", "label": "main"} and its siblings; another kind is an unknown variant.
template <>
struct JsonDecoder<EventTarget> {
  static support::Result<EventTarget> decode(const nlohmann::json& value);
};

template <>
struct JsonDecoder<bridge::EventName> {
  static support::Result<bridge::EventName> decode(const nlohmann::json& value);
};

}  // namespace wick
