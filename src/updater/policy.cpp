/*
 * Finds the policy file and reads from it whether the app may check for updates by itself.
 * read_update_policy passes parse to the bounded file reader and falls back to a default
 * UpdatePolicy, with checks on, when no value comes back.
 */
#include "updater/policy.h"

#include "support/bounded_file.h"
#include "support/json_text.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace updater {
namespace {

support::Result<UpdatePolicy> parse(std::string_view text) {
  auto read = support::read_json(text);
  if (!read) return support::error_of(read);
  if (!read->is_object()) return support::fail("not a JSON object");
  UpdatePolicy policy;
  // A missing member keeps the default of true, while a null one is present and fails as not a
  // boolean.
  if (const auto checks = read->find("automatic_update_checks"); checks != read->end()) {
    if (!checks->is_boolean()) return support::fail("`automatic_update_checks` is not true or false");
    policy.automatic_update_checks = checks->get<bool>();
  }
  return policy;
}

}  // namespace

std::filesystem::path update_policy_path() {
#if VANTLE_TEST_POLICY_FILE_FROM_ENV
  // A variable set to an empty string counts as not set.
  if (const char* file = std::getenv("VANTLE_TEST_POLICY_FILE"); file != nullptr && *file != '\0') return file;
#endif
  return VANTLE_POLICY_FILE;
}

UpdatePolicy read_update_policy(const std::filesystem::path& path) {
  return support::parse_bounded_file(path, "update policy", parse).value_or(UpdatePolicy{});
}

}  // namespace updater
