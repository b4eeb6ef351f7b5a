#include "support/url/idna.h"

#include <unicode/uidna.h>

#include <climits>
#include <memory>

namespace support::url::detail {
namespace {

struct UidnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// A UTS #46 object is immutable once opened and safe to share between threads.
const UIDNA* processor() {
  static const std::unique_ptr<UIDNA, UidnaDeleter> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return std::unique_ptr<UIDNA, UidnaDeleter>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

// ICU always checks hyphen placement and label and name lengths; browsers do not.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

bool append_domain_to_ascii(std::string& out, std::string_view domain) {
  const UIDNA* idna = processor();
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return false;
  const std::size_t start = out.size();
  // Punycode grows a label by a small factor; one retry covers the rare longer result.
  std::size_t capacity = domain.size() * 2 + 64;
  for (;;) {
    out.resize(start + capacity);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data() + start, static_cast<int32_t>(capacity), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      capacity = static_cast<std::size_t>(length);
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
      out.resize(start);
      return false;
    }
    out.resize(start + static_cast<std::size_t>(length));
    return true;
  }
}

}  // namespace support::url::detail
