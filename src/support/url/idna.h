#pragma once
// Domain names with non-ASCII or punycode labels go through UTS #46 processing (ICU).
#include <string>
#include <string_view>

namespace support::url::detail {

// Appends the ASCII form of a UTF-8 domain to `out`, as browsers compute it: non-transitional
// processing with the bidi and joiner checks, no STD3 rules, no hyphen or DNS-length checks.
// Returns false, leaving `out` as it was, when the domain is not a valid internationalised
// domain name.
bool append_domain_to_ascii(std::string& out, std::string_view domain);

}  // namespace support::url::detail
