/*
 * Turns a page's channel argument into its numeric id, telling a missing prefix apart from a bad
 * number.
 */
#include "shell/channel.h"

#include "support/decimal.h"

namespace wick {

support::Result<std::uint32_t> parse_channel_string(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) return support::fail("invalid channel string");
  auto id = support::parse_u32(text.substr(kChannelPrefix.size()));
  if (!id) return support::fail("invalid channel ID");
  return *id;
}

}  // namespace wick
