/*
 * Works on bytes and changes only ASCII letters, whatever the locale. Trimming and path lookup
 * return views into the caller's text, which must outlive them.
 */
#include "bridge/text.h"

#include <algorithm>

namespace wick::bridge {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view uri_path(std::string_view uri) {
  // Cut first, so that a "://" or a slash inside a query is not taken for the address's own.
  uri = uri.substr(0, uri.find_first_of("?#"));
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return uri;
  const auto path_start = uri.find('/', scheme_end + 3);
  return path_start == std::string_view::npos ? std::string_view() : uri.substr(path_start);
}

}  // namespace wick::bridge
