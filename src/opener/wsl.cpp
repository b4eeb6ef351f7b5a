/*
 * Tells WSL from plain Linux by searching kernel text files for "microsoft" and ruling out docker
 * containers, with the answer for "/" kept for the run.
 */
#include "opener/wsl.h"

#include "support/ascii.h"

#include <fstream>
#include <iterator>
#include <string>

namespace opener {
namespace {

// The file's text in lower case; empty when it cannot be read.
std::string lower_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return support::ascii_lower(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// `word` must be lower case, since the text is lowered first.
bool mentions(const std::filesystem::path& file, std::string_view word) {
  return lower_text(file).find(word) != std::string::npos;
}

bool in_docker(const std::filesystem::path& root) {
  // With an error code, `exists` reports a failed lookup as false instead of throwing, so the
  // cgroup text still gets its say.
  std::error_code ignored;
  return std::filesystem::exists(root / ".dockerenv", ignored) || mentions(root / "proc/self/cgroup", "docker");
}

}  // namespace

bool is_wsl(const std::filesystem::path& root) {
  const bool microsoft_kernel =
      mentions(root / "proc/sys/kernel/osrelease", "microsoft") || mentions(root / "proc/version", "microsoft");
  return microsoft_kernel && !in_docker(root);
}

bool running_in_wsl() {
  static const bool answer = is_wsl("/");
  return answer;
}

}  // namespace opener
