/*
 * Gathers the process's environment and executable path into ProcessFacts, from which the other
 * two functions decide without reading the system again.
 */
#include "updater/install_target.h"

#include <cstdlib>
#include <system_error>

namespace updater {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

ProcessFacts read_process_facts() {
  ProcessFacts facts;
  facts.appimage = env("APPIMAGE");
  facts.appdir = env("APPDIR");
  std::error_code error;
  // canonical follows the /proc link to the real file; a failure is kept in the facts instead of
  // ending the read.
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  if (error)
    facts.executable = support::fail(error.message());
  else
    facts.executable = std::move(path);
  const auto tmp = env("TMPDIR");
  // env returns an empty string for a variable that is set but empty, so emptiness needs its own
  // test.
  facts.temp_dir = tmp && !tmp->empty() ? *tmp : "/tmp";
  return facts;
}

support::Result<std::filesystem::path> install_target(const ProcessFacts& facts) {
  if (facts.appimage) return std::filesystem::path(*facts.appimage);
  return facts.executable;
}

bool appimage_variables_look_foreign(const ProcessFacts& facts) {
  if (!facts.appimage && !facts.appdir) return false;
  if (!facts.executable) return false;
  // With "/tmp", an executable at /tmp/.mount_abc/usr/bin/app gives false and one at /usr/bin/app
  // gives true.
  return !facts.executable->string().starts_with(facts.temp_dir + "/.mount_");
}

}  // namespace updater
