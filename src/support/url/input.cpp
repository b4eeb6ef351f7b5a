/*
 * Normalises raw URL text before the parser sees it, copying only when characters have to be
 * replaced or removed from the middle. The result may point into the input or into the scratch
 * string, so both must outlive it.
 */
#include "support/url/input.h"

#include "support/utf8.h"

namespace support::url::detail {
namespace {

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view clean_input(std::string_view input, std::string& scratch) {
  if (!support::is_valid_utf8(input)) {
    scratch = support::valid_utf8(input);
    input = scratch;
  }
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
  if (!has_tab_or_newline) return input;
  // Built in a separate string because `input` may already be a view into `scratch`.
  std::string stripped;
  stripped.reserve(input.size());
  for (char c : input) {
    if (!is_tab_or_newline(c)) stripped += c;
  }
  scratch = std::move(stripped);
  return scratch;
}

}  // namespace support::url::detail
