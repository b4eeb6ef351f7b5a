#pragma once
// The host parser: IPv6 literals, opaque hosts of non-special URLs, and domains (percent-
// decoded, internationalised, checked, and read as IPv4 when they end in a number).
#include <string>
#include <string_view>

#include "support/url/fault.h"

namespace support::url::detail {

// Parses `input` and appends the serialised host to `out`. `special` selects domain
// processing; otherwise the host is opaque. On failure `out` is left as it was.
Fault append_host(std::string& out, std::string_view input, bool special);

}  // namespace support::url::detail
