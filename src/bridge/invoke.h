#pragma once
// A command call as the core receives it from either transport, and its answer.
#include "shell/command.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace wick::bridge {

// The reserved command that hands a page the channel data too large to evaluate inline.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__WICK_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "wick-channel-id";

struct InvokeRequest {
  std::string command;  // the full identifier, "plugin:<name>|<command>" or an app command
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  std::string origin;  // URL of the calling page
  Body body;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string invoke_key;                      // as sent
};

struct Answer {
  bool ok = true;
  Payload value;  // the result, or on failure the error value (JSON)
};

// Delivers the answer of one call through its transport; callable from any thread. The
// dispatcher calls it on the thread the command ran on.
using Responder = std::function<void(Answer)>;

}  // namespace wick::bridge
