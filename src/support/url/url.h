#pragma once
// URL records as browsers parse them (the WHATWG URL Standard's basic URL parser), so that a
// link means the same thing here as in the web view that loads it.
//
// A Url holds its serialisation (href) and the offsets of each component inside it; the
// getters slice that one string, so a parsed URL costs a single allocation.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace support::url {

namespace detail {
class Parser;
}

class Url {
 public:
  const std::string& href() const { return href_; }
  std::string_view scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
  std::string protocol() const { return href_.substr(0, scheme_end_ + 1); }
  std::string_view username() const;
  std::string_view password() const;
  // hostname[:port]; "" when the host is null.
  std::string host() const;
  // The serialised host; "" when the host is null.
  std::string hostname() const { return std::string(hostname_view()); }
  bool has_host() const { return has_host_; }
  // Null when absent or equal to the scheme's default port.
  std::optional<std::uint16_t> port() const;
  std::string pathname() const { return std::string(pathname_view()); }
  // Without the '?' / '#'; nullopt when the component is null.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  // "" for a null or empty query, otherwise "?" + query; hash() likewise with "#".
  std::string search() const;
  std::string hash() const;
  // The serialised origin; "null" for an opaque origin.
  std::string origin() const;
  bool is_special() const { return special_; }

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  friend class detail::Parser;

  static constexpr std::size_t npos = std::string::npos;  // NOLINT(readability-identifier-naming): as std's

  std::string_view hostname_view() const;
  std::string_view pathname_view() const;
  std::size_t path_end() const;
  std::size_t query_end() const;

  // Layout of href_: scheme ':' ['//' [username [':' password] '@'] host [':' port]]
  // path ['?' query] ['#' fragment]. A path that would read as an authority is preceded
  // by "/." (outside the pathname).
  std::string href_;
  std::size_t scheme_end_ = 0;    // the ':' after the scheme
  std::size_t username_end_ = 0;  // ':' before the password, '@', or host_start_
  std::size_t host_start_ = 0;
  std::size_t host_end_ = 0;
  std::size_t path_start_ = 0;
  std::size_t query_start_ = npos;     // the '?'
  std::size_t fragment_start_ = npos;  // the '#'
  std::int32_t port_ = -1;             // -1: null
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

// Parses `input` (UTF-8; invalid sequences read as U+FFFD) against `base`. Failure messages
// are short and fixed: "relative URL without a base", "invalid port number", "empty host",
// "invalid international domain name", "invalid IPv4 address", "invalid IPv6 address",
// "invalid domain character", "invalid URL".
support::Result<Url> parse(std::string_view input, const Url* base = nullptr);

}  // namespace support::url
