#pragma once
// Why a parse failed. Internal steps pass these small codes around; only the public entry
// point turns one into an error text, so failing inputs cost no allocation on the way out.
#include <string_view>

namespace support::url::detail {

enum class Fault {
  none,
  no_base,
  bad_port,
  empty_host,
  bad_domain,
  bad_ipv4,
  bad_ipv6,
  forbidden_host_char,
};

constexpr std::string_view message(Fault fault) {
  switch (fault) {
    case Fault::none:
      break;
    case Fault::no_base:
      return "relative URL without a base";
    case Fault::bad_port:
      return "invalid port number";
    case Fault::empty_host:
      return "empty host";
    case Fault::bad_domain:
      return "invalid international domain name";
    case Fault::bad_ipv4:
      return "invalid IPv4 address";
    case Fault::bad_ipv6:
      return "invalid IPv6 address";
    case Fault::forbidden_host_char:
      return "invalid domain character";
  }
  return "invalid URL";
}

}  // namespace support::url::detail
