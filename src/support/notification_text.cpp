/*
 * Shortens notification text by counting UTF-8 characters, not bytes, and adds markup escaping for
 * bodies.
 */
#include "support/notification_text.h"

#include "support/gobject_ptr.h"

#include <glib.h>

namespace support {
namespace {

// A bubble shows a few lines, and a service keeps what it is sent.
constexpr glong kSummaryChars = 200;
constexpr glong kBodyChars = 1000;

std::string bounded(std::string_view text, glong max_chars) {
  std::string whole(text);
  if (!g_utf8_validate(whole.data(), static_cast<gssize>(whole.size()), nullptr) ||
      g_utf8_strlen(whole.c_str(), -1) <= max_chars)
    return whole;
  // Keeps one character less than the limit to leave room for the ellipsis: 201 characters with a
  // limit of 200 become 199 and "…".
  const char* end = g_utf8_offset_to_pointer(whole.c_str(), max_chars - 1);
  return std::string(whole.c_str(), end) + "…";
}

}  // namespace

std::string notification_summary(std::string_view summary) { return bounded(summary, kSummaryChars); }

std::string notification_body(std::string_view body) {
  // Cut before escaping, as a later cut could split an entity such as "&amp;".
  const auto cut = bounded(body, kBodyChars);
  const GChars escaped(g_markup_escape_text(cut.c_str(), static_cast<gssize>(cut.size())));
  return escaped.get();
}

}  // namespace support
