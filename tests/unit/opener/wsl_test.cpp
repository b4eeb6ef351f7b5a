/*
 * Checks opener::is_wsl against small file trees instead of the machine's own /proc. Each case
 * writes its kernel and container files under a temporary root, passes that root to the function
 * and compares the answer.
 */
#include "opener/wsl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// "Microsoft" in either kernel file is enough, in any of the letter cases tried here, but a sign
// of Docker overrules it. In the upper-case row osrelease has no such word and version has
// "MICROSOFT", so the answer is true even without a cgroup file.
TEST(Wsl, MicrosoftKernelOutsideDocker) {
  struct Case {
    const char* name;
    const char* osrelease;  // nullptr: no such file
    const char* version;
    const char* cgroup;
    bool dockerenv;
    bool wsl;
  };
  const Case cases[] = {
      {"plain kernel", "6.1.0-18-amd64", "Linux version 6.1.0-18-amd64 (gcc-12)", "0::/", false, false},
      {"osrelease", "5.15.90.1-microsoft-standard-WSL2", "Linux version 5.15", "0::/", false, true},
      {"version, upper case", "4.4.0-19041", "Linux version 4.4.0-19041-MICROSOFT (gcc 5.4)", nullptr, false, true},
      {"nothing readable", nullptr, nullptr, nullptr, false, false},
      {"docker marker file", "5.15.90.1-microsoft-standard-WSL2", nullptr, "0::/", true, false},
      {"docker cgroup", "5.15.90.1-microsoft-standard-WSL2", nullptr, "12:pids:/docker/4f3a", false, false},
  };
  for (const auto& c : cases) {
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "wsl-root-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    fs::create_directories(root / "proc/sys/kernel");
    fs::create_directories(root / "proc/self");
    if (c.osrelease) std::ofstream(root / "proc/sys/kernel/osrelease") << c.osrelease << '\n';
    if (c.version) std::ofstream(root / "proc/version") << c.version << '\n';
    if (c.cgroup) std::ofstream(root / "proc/self/cgroup") << c.cgroup << '\n';
    // Creates an empty file: its presence alone is the sign.
    if (c.dockerenv) std::ofstream(root / ".dockerenv");
    EXPECT_EQ(opener::is_wsl(root), c.wsl) << c.name;
    fs::remove_all(root);
  }
}

}  // namespace
