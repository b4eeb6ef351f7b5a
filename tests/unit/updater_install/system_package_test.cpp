// The system package installer path with spy programs standing in for pkexec, the password
// dialogs and sudo on a private PATH, and once with the real dpkg.
#include "updater/install/install.h"

#include "../support/scoped_env.h"
#include "sandbox.h"
#include "support/process.h"
#include "test_packages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <map>
#include <regex>

namespace {

using testing_env::ScopedEnv;
using updater::PackageKind;
using updater_test::read_file;
using updater_test::Sandbox;
using updater_test::write_file;

// The packages and the offer state the same version, 9.9.9, so tests that use them unchanged pass
// the version check and show how the rest of the installation behaves.
const std::string kDeb = updater_test::deb_declaring("9.9.9");
const std::string kRpm = updater_test::rpm_declaring("9.9.9");
const updater::Offer kNewerOffer{*support::semver::parse("9.9.9"), *support::semver::parse("0.1.2"), false};

class SystemPackage : public ::testing::Test {
 protected:
  SystemPackage() {
    // PATH holds nothing but the spies, so the machine's own pkexec or sudo is not found, and both
    // base directories lie in the sandbox, where leftovers can be checked.
    env_.set("PATH", bin_.string()).set("TMPDIR", tmp_.string()).set("XDG_CACHE_HOME", cache_.string());
  }

  // A program on the private PATH that records its name and arguments (the package path as
  // PKG), then runs `body`.
  void spy(const std::string& name, const std::string& body) {
    const auto path = bin_ / name;
    // The script sets a system PATH for itself, because it inherits the private one, where cat and
    // cp are missing. Lines are appended, so the log keeps the order of the calls, and $* joins
    // the arguments with spaces, so quoting is lost.
    write_file(path, "#!/bin/sh\nPATH=/usr/sbin:/usr/bin:/sbin:/bin\nLOG='" + (sandbox_.root() / "calls").string() +
                         "'\necho \"" + name + " $*\" >> \"$LOG\"\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  std::vector<std::string> calls() const {
    // The directory name ends in six characters that differ on each run, so the whole path becomes
    // PKG before lines are compared. Only .deb paths under tmp_ are replaced. A log that does not
    // exist reads as empty text and gives no calls.
    const auto text =
        std::regex_replace(read_file(sandbox_.root() / "calls"),
                           std::regex(tmp_.string() + "/vantle_deb_update[A-Za-z0-9]{6}/package\\.deb"), "PKG");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  // Asking for the target creates its directory opt, though not the target file itself.
  std::filesystem::path target() const { return sandbox_.dir("opt") / "vantle-desktop"; }
  std::string file(const std::string& name) const { return read_file(sandbox_.root() / name); }
  // Shell code that copies the last argument, the package path. For "sudo -S dpkg -i PKG", $# is
  // 4, so eval sees ${4}. The copy is needed because the package's temporary directory is gone
  // once the installation returns.
  std::string keep_package_as(const std::string& name) const {
    return "cp \"$(eval echo \\${$#})\" '" + (sandbox_.root() / name).string() + "'";
  }

  // Members are built in this order: the three directories need sandbox_ first, and the
  // constructor body needs them all before it sets the environment.
  Sandbox sandbox_;
  std::filesystem::path bin_ = sandbox_.dir("bin"), tmp_ = sandbox_.dir("tmp"), cache_ = sandbox_.dir("cache");
  ScopedEnv env_;
};

// Written as the spy logs it, without the quotes that would show where each argument ends.
constexpr auto kZenity =
    "zenity --password --title=Authentication Required "
    "--text=Enter your password to install the update:";
constexpr auto kKdialog = "kdialog --password Enter your password to install the update:";

TEST_F(SystemPackage, WalksTheElevationChainUntilOneWaySucceeds) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> spies;  // program → script body; absent programs are missing
    std::vector<std::string> calls;
    std::string error;  // empty: success
  };
  // This sudo accepts the -S form only, where it stores its standard input and the package. A
  // plain "sudo dpkg" exits with 1, so the case cannot succeed through the terminal.
  const std::string sudo_by_password = "if [ \"$1\" = -S ]; then cat > '" + (sandbox_.root() / "stdin").string() +
                                       "'; " + keep_package_as("installed") + "; exit 0; fi; exit 1";
  // The expected order is pkexec, zenity, kdialog, sudo -S with the password, then plain sudo. A
  // missing program leaves no line in the log, and a dialog that gives a password ends the search
  // for one, so kdialog is not asked after zenity has answered.
  const Case cases[] = {
      {"pkexec succeeds", {{"pkexec", "exit 0"}, {"zenity", "exit 1"}, {"sudo", "exit 1"}}, {"pkexec dpkg -i PKG"}, ""},
      {"pkexec missing, zenity gives the password to sudo -S",
       {{"zenity", "printf '  s3cret \\n'"}, {"kdialog", "exit 1"}, {"sudo", sudo_by_password}},
       {kZenity, "sudo -S dpkg -i PKG"},
       ""},
      {"pkexec dismissed, kdialog gives the password",
       {{"pkexec", "exit 126"}, {"zenity", "exit 1"}, {"kdialog", "echo s3cret"}, {"sudo", sudo_by_password}},
       {"pkexec dpkg -i PKG", kZenity, kKdialog, "sudo -S dpkg -i PKG"},
       ""},
      {"no dialog gives a password: terminal sudo",
       {{"zenity", "exit 1"}, {"kdialog", "exit 1"}, {"sudo", "exit 0"}},
       {kZenity, kKdialog, "sudo dpkg -i PKG"},
       ""},
      {"wrong password: terminal sudo follows",
       {{"zenity", "echo wrong"}, {"sudo", "[ \"$1\" = -S ] && exit 1; exit 0"}},
       {kZenity, "sudo -S dpkg -i PKG", "sudo dpkg -i PKG"},
       ""},
      {"every way fails",
       {{"pkexec", "exit 127"}, {"zenity", "exit 1"}, {"sudo", "exit 1"}},
       {"pkexec dpkg -i PKG", kZenity, "sudo dpkg -i PKG"},
       "Failed to install package"},
      {"no sudo at all", {{"zenity", "exit 1"}}, {kZenity}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    // Each case starts with an empty program directory and no log, otherwise a spy or a line from
    // the case before would count for this one.
    std::filesystem::remove_all(bin_);
    std::filesystem::create_directories(bin_);
    std::filesystem::remove(sandbox_.root() / "calls");
    for (const auto& [program, body] : c.spies) spy(program, body);

    auto installed = updater::install(PackageKind::deb, kDeb, target(), kNewerOffer);
    // The streamed text is evaluated only when the check fails, so error() is not asked of a
    // success.
    if (c.error.empty())
      EXPECT_TRUE(installed) << c.name << ": " << installed.error().message;
    else
      EXPECT_EQ(installed ? "" : installed.error().message, c.error) << c.name;
    EXPECT_EQ(calls(), c.calls) << c.name;
    // The temporary directory must be gone after a failure as well as after a success.
    EXPECT_TRUE(updater_test::is_empty_dir(tmp_)) << c.name;
  }
  // The password reached sudo -S trimmed, with one line feed, and the package file whole.
  EXPECT_EQ(file("stdin"), "s3cret\n");
  EXPECT_EQ(file("installed"), kDeb);
}

TEST_F(SystemPackage, RejectsContentOfTheWrongKindBeforeWritingAnything) {
  // 4 + 93 = 97 bytes: one more than the 96-byte lead, so that cutting it to 96 below leaves a
  // lead with nothing after it.
  const std::string rpm = "\xED\xAB\xEE\xDB" + std::string(93, '\0');
  // The literal is split because \x takes in every hexadecimal digit that follows, and the E of
  // ELF is one.
  const std::string elf =
      "\x7F"
      "ELF" +
      std::string(200, '\0');
  struct Case {
    PackageKind kind;
    std::string package;
  };
  // Twenty bytes of kDeb keep the 8-byte ar signature but end inside the first 60-byte member
  // header, so a check of the signature alone would not refuse it.
  const Case cases[] = {
      {PackageKind::deb, rpm},
      {PackageKind::deb, elf},
      {PackageKind::deb, kDeb.substr(0, 20)},
      {PackageKind::rpm, kDeb},
      {PackageKind::rpm, rpm.substr(0, 96)},
  };
  // This pkexec would succeed, so the empty log after the loop shows that the content was refused
  // before any program ran.
  spy("pkexec", "exit 0");
  for (const auto& c : cases) {
    auto installed = updater::install(c.kind, c.package, target(), kNewerOffer);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "invalid updater binary format");
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(updater_test::is_empty_dir(tmp_));
}

TEST_F(SystemPackage, APackageOfAnotherVersionThanOfferedInstallsNothing) {
  spy("pkexec", "exit 0");
  for (const auto kind : {PackageKind::deb, PackageKind::rpm}) {
    // Both packages are well formed and differ from the offer only in the version they declare, so
    // the refusal comes from comparing 0.1.0 with 9.9.9.
    const auto older =
        kind == PackageKind::deb ? updater_test::deb_declaring("0.1.0") : updater_test::rpm_declaring("0.1.0");
    auto installed = updater::install(kind, older, target(), kNewerOffer);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "the package is version 0.1.0, not the offered 9.9.9");
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(updater_test::is_empty_dir(tmp_));
}

TEST_F(SystemPackage, FallsBackToTheNextBaseDirectoryAndFailsWhenNoneWorks) {
  // The spy's exit status is that of cp, so the installation succeeds through pkexec only if the
  // package file exists while pkexec runs.
  spy("pkexec", keep_package_as("installed"));
  env_.set("TMPDIR", (sandbox_.root() / "missing").string());
  ASSERT_TRUE(updater::install(PackageKind::rpm, kRpm, target(), kNewerOffer));
  const auto ran = calls();
  ASSERT_EQ(ran.size(), 1u);
  // calls() shortens .deb paths only, so the .rpm path is matched in full here, which also proves
  // that the cache directory was the one used.
  EXPECT_TRUE(std::regex_match(
      ran[0], std::regex("pkexec rpm -U " + cache_.string() + "/vantle_rpm_update[A-Za-z0-9]{6}/package\\.rpm")))
      << ran[0];
  EXPECT_TRUE(updater_test::is_empty_dir(cache_));

  env_.set("XDG_CACHE_HOME", (sandbox_.root() / "missing").string());
  // The target's directory is missing as well, so no base directory is left. The path is written
  // out because target() would create its directory.
  auto installed =
      updater::install(PackageKind::deb, kDeb, sandbox_.root() / "missing" / "vantle-desktop", kNewerOffer);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "failed to create temporary directory");
}

TEST_F(SystemPackage, InstallsARealDebianPackageWithDpkg) {
  // This test changes the machine's real package database, and purges the package again at the
  // end.
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg -i needs root";
  const auto tree = sandbox_.dir("tree");
  std::filesystem::create_directories(tree / "DEBIAN");
  std::filesystem::create_directories(tree / "usr/share/vantle-test-pkg");
  write_file(tree / "DEBIAN/control",
             "Package: vantle-test-pkg\nVersion: 9.9.9\nArchitecture: all\nMaintainer: Tests <tests@example.invalid>\n"
             "Description: package installed and removed by the updater tests\n");
  write_file(tree / "usr/share/vantle-test-pkg/marker", "installed\n");
  const auto deb = sandbox_.root() / "test.deb";
  env_.set("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
  auto built = support::process::run("dpkg-deb", {"--root-owner-group", "--build", tree.string(), deb.string()},
                                     support::process::Output::capture);
  ASSERT_TRUE(built && built->exit_status == 0);
  // Back to the private PATH, so that the only pkexec to be found is the spy below.
  env_.set("PATH", bin_.string());
  // exec replaces the script with dpkg, so the installer sees dpkg's own exit status. dpkg is
  // found through the PATH that the spy script sets.
  spy("pkexec", "exec \"$@\" > /dev/null");

  auto installed = updater::install(PackageKind::deb, read_file(deb), target(), kNewerOffer);
  // These checks do not end the test when they fail, so the purge below still runs.
  EXPECT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file("/usr/share/vantle-test-pkg/marker"), "installed\n");
  EXPECT_TRUE(updater_test::is_empty_dir(tmp_));

  env_.set("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
  auto removed = support::process::run("dpkg", {"--purge", "vantle-test-pkg"}, support::process::Output::capture);
  ASSERT_TRUE(removed && removed->exit_status == 0);
  EXPECT_FALSE(std::filesystem::exists("/usr/share/vantle-test-pkg/marker"));
}

}  // namespace
