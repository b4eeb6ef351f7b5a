/*
 * Turns a channel argument into its callback id: strips the prefix and reads the rest, so
 * "__CHANNEL__:7" gives 7.
 */
#include "bridge/channel_string.h"

#include "bridge/decimal.h"

namespace wick::bridge {

support::Result<std::uint32_t> parse_channel_string(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return support::fail("invalid channel string");
  auto id = parse_u32(text.substr(kChannelPrefix.size()));
  if (!id) return support::fail("invalid channel ID");
  return *id;
}

}  // namespace wick::bridge
