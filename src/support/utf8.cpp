#include "support/utf8.h"

#include "support/gobject_ptr.h"

#include <glib.h>

namespace support {

std::string valid_utf8(std::string_view bytes) {
  const GChars valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

}  // namespace support
