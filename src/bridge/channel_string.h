#pragma once
// The form in which a page passes a channel as a command argument: "__CHANNEL__:" followed
// by the callback id of its receiving function.
#include "support/error.h"

#include <cstdint>
#include <string_view>

namespace wick::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Fails with "invalid channel string" without the prefix, "invalid channel ID" when the
// rest is not a decimal u32 (an optional leading "+" is accepted).
support::Result<std::uint32_t> parse_channel_string(std::string_view text);

}  // namespace wick::bridge
