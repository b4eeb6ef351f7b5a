/*
 * Reads the number with plain searches in the title's own characters, copying nothing.
 */
#include "browsing/unread_count.h"

#include <charconv>

namespace browsing {

std::optional<std::uint32_t> unread_count(std::string_view title) {
  if (!title.starts_with('(')) return std::nullopt;
  const auto close = title.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view digits = title.substr(1, close - 1);
  // Nine digits reach at most 999999999, which fits 32 bits, so the conversion below cannot
  // overflow.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t count = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), count);
  return count;
}

}  // namespace browsing
