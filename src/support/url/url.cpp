// Component getters: each is a slice of href_ located by the offsets the parser recorded.
#include "support/url/url.h"

namespace support::url {

std::size_t Url::path_end() const {
  if (query_start_ != npos) return query_start_;
  if (fragment_start_ != npos) return fragment_start_;
  return href_.size();
}

std::size_t Url::query_end() const { return fragment_start_ != npos ? fragment_start_ : href_.size(); }

std::string_view Url::username() const {
  if (!has_host_) return {};
  const std::size_t start = scheme_end_ + 3;  // after "://"
  return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view Url::password() const {
  if (!has_host_ || username_end_ == host_start_ || href_[username_end_] != ':') return {};
  // Between the ':' and the '@' that ends the credentials.
  return std::string_view(href_).substr(username_end_ + 1, host_start_ - username_end_ - 2);
}

std::string_view Url::hostname_view() const {
  return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::string Url::host() const {
  // The port, when there is one, sits between the host and the path.
  if (!has_host_) return {};
  return href_.substr(host_start_, path_start_ - host_start_);
}

std::optional<std::uint16_t> Url::port() const {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string_view Url::pathname_view() const {
  return std::string_view(href_).substr(path_start_, path_end() - path_start_);
}

std::optional<std::string_view> Url::query() const {
  if (query_start_ == npos) return std::nullopt;
  return std::string_view(href_).substr(query_start_ + 1, query_end() - query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (fragment_start_ == npos) return std::nullopt;
  return std::string_view(href_).substr(fragment_start_ + 1);
}

std::string Url::search() const {
  const auto q = query();
  if (!q || q->empty()) return {};
  return href_.substr(query_start_, query_end() - query_start_);
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  return href_.substr(fragment_start_);
}

std::string Url::origin() const {
  const std::string_view own_scheme = scheme();
  if (own_scheme == "blob") {
    // A blob URL's origin is that of the URL it wraps, when that is an http(s) URL.
    const auto inner = parse(pathname_view());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (!special_ || own_scheme == "file") return "null";
  std::string out;
  out.reserve(scheme_end_ + 3 + path_start_ - host_start_);
  out.append(href_, 0, scheme_end_ + 3);  // "scheme://"
  out.append(href_, host_start_, path_start_ - host_start_);
  return out;
}

}  // namespace support::url
