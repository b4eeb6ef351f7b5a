#pragma once
// The system-wide update policy: a file an administrator or a distribution puts under /etc and
// the app only reads, /etc/<identifier>/policy.json:
//   {"automatic_update_checks": false}
// keeps the app from asking the update endpoint by itself (for a distribution that ships
// updates from its own repository, or managed machines). Without the file, or without the
// member, the app checks by itself as built (VANTLE_UPDATER_ACTIVE). Other members are ignored.
#include "support/error.h"

#include <filesystem>

namespace updater {

struct UpdatePolicy {
  bool automatic_update_checks = true;

  bool operator==(const UpdatePolicy&) const = default;
};

// Where this build reads the policy: /etc/<identifier>/policy.json. A test build
// (VANTLE_TEST_POLICY_FILE_FROM_ENV) takes VANTLE_TEST_POLICY_FILE from the environment
// instead when it is set; a build that ships has no such switch compiled in.
std::filesystem::path update_policy_path();

// A missing file is the default policy. A file that cannot be read within the limits of the
// app's files (support/bounded_file.h), or that is not a JSON object whose
// "automatic_update_checks" is true or false, is logged and ignored, as browsers ignore a
// policy file they cannot read: the administrator sees the warning with VANTLE_LOG.
UpdatePolicy read_update_policy(const std::filesystem::path& path);

}  // namespace updater
