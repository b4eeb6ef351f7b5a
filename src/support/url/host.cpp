/*
 * Turns raw host text into its serialised form at the end of the caller's string. A leading '['
 * selects the IPv6 route, a non-special scheme the opaque route, which checks and percent-encodes,
 * and the rest is treated as a domain. The domain route decodes, converts to ASCII, checks for
 * forbidden characters and then looks for an IPv4 address, in that order, because each step relies
 * on the output of the one before.
 */
#include "support/url/host.h"

#include <array>
#include <cstdint>

#include "support/percent.h"
#include "support/url/idna.h"
#include "support/url/ip_address.h"
#include "support/url/percent_encode.h"

namespace support::url::detail {
namespace {

enum : std::uint8_t { kForbiddenHost = 1, kForbiddenDomain = 2 };

consteval std::array<std::uint8_t, 256> make_forbidden_table() {
  std::array<std::uint8_t, 256> table{};
  // The explicit length of 17 is needed because the literal begins with a NUL, which would
  // otherwise end it at once.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    table[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
  }
  for (int c = 0; c < 0x20; ++c) table[c] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain;
  table[0x7F] |= kForbiddenDomain;
  return table;
}

constexpr std::array<std::uint8_t, 256> kForbidden = make_forbidden_table();

bool contains_forbidden(std::string_view text, std::uint8_t kind) {
  for (char c : text) {
    if (kForbidden[static_cast<unsigned char>(c)] & kind) return true;
  }
  return false;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// A label starting with "xn--" needs punycode validation even when it is ASCII.
bool has_punycode_label(std::string_view domain) {
  for (std::size_t start = 0; start < domain.size();) {
    if (domain.size() - start >= 4 && (domain[start] | 0x20) == 'x' && (domain[start + 1] | 0x20) == 'n' &&
        domain[start + 2] == '-' && domain[start + 3] == '-') {
      return true;
    }
    const std::size_t dot = domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

Fault append_domain(std::string& out, std::string_view input) {
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = support::percent_decode(input);
    domain = decoded;
  }
  // Marks where this host begins, so that a later failure can cut the string back to what the
  // caller passed in.
  const std::size_t start = out.size();
  if (is_ascii(domain) && !has_punycode_label(domain)) {
    // UTS #46 maps ASCII to itself apart from case, so ICU has nothing to add here.
    for (char c : domain) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  } else if (!append_domain_to_ascii(out, domain) || out.size() == start) {
    return Fault::bad_domain;
  }
  const std::string_view ascii(out.data() + start, out.size() - start);
  // Checking after decoding catches characters that arrived as escapes: "a%2Fb" has become "a/b"
  // by now and is refused.
  if (contains_forbidden(ascii, kForbiddenDomain)) {
    out.resize(start);
    return Fault::forbidden_host_char;
  }
  if (ends_in_a_number(ascii)) {
    // `ascii` points into `out`, so the address is read before the resize drops that text. For
    // example, "0x7F.1" arrives here as "0x7f.1", parses to 127 and 1, and is written back as
    // 127.0.0.1.
    const auto address = parse_ipv4(ascii);
    out.resize(start);
    if (!address) return Fault::bad_ipv4;
    append_ipv4(out, *address);
  }
  return Fault::none;
}

}  // namespace

Fault append_host(std::string& out, std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return Fault::bad_ipv6;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return Fault::bad_ipv6;
    out += '[';
    append_ipv6(out, *address);
    out += ']';
    return Fault::none;
  }
  if (!special) {
    if (contains_forbidden(input, kForbiddenHost)) return Fault::forbidden_host_char;
    append_encoded(out, input, kC0ControlSet);
    return Fault::none;
  }
  return append_domain(out, input);
}

}  // namespace support::url::detail
