#pragma once
// IPv4 and IPv6 host addresses: the lenient forms browsers accept (hex, octal and short
// IPv4 numbers, compressed IPv6 with an embedded IPv4 tail) and their canonical text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label is numeric, which makes the whole domain an IPv4 address
// (valid or not).
bool ends_in_a_number(std::string_view domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

void append_ipv4(std::string& out, std::uint32_t address);
// Without the surrounding brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace support::url::detail
