#include "opener/scope.h"

#include "support/panic.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace opener {
namespace {

struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code compile_scope() {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  // Stated rather than left to the library's build default, which may also stop "." at CR.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kOpenScopePattern.data()), kOpenScopePattern.size(),
                          PCRE2_UTF | PCRE2_UCP, &error, &offset, context.get()));
  if (!code) support::panic("the open scope pattern does not compile");
  return code;
}

}  // namespace

bool in_open_scope(std::string_view link) {
  // Compiled code is shared between threads; match data is per call.
  static const Code scope = compile_scope();
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(pcre2_match_data_create_from_pattern(scope.get(), nullptr));
  // Text that is not valid UTF-8 is an error here, not a match.
  const auto subject = reinterpret_cast<PCRE2_SPTR>(link.data());
  return pcre2_match(scope.get(), subject, link.size(), 0, 0, match.get(), nullptr) >= 0;
}

}  // namespace opener
