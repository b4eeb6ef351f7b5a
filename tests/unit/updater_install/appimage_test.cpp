// Replacing an AppImage file: from an archive, from the bare file, refusing a temporary
// directory on another file system, and surviving a kill at any moment.
#include "updater/install/appimage.h"
#include "updater/install/install.h"

#include "../support/scoped_env.h"
#include "sandbox.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <random>

namespace {

using testing_env::ScopedEnv;
using updater::PackageKind;
using updater_test::read_file;
using updater_test::Sandbox;
using updater_test::write_file;

// The packages here carry no AppImage mark, so no version is read and the offer plays no part
// (appimage_version_test reads real AppImages' versions).
const updater::Offer kAnyOffer{};

// The twelve permission bits, with the file type masked off. If stat fails, info stays zeroed and
// the result is 0, which matches none of the modes expected here.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class AppImage : public ::testing::Test {
 protected:
  AppImage() {
    // Both variables name tmp_, so the tests can look in one directory for working files that an
    // install left behind.
    env_.set("TMPDIR", tmp_.string()).set("XDG_CACHE_HOME", tmp_.string());
    // The old file's mode, 0750, differs from the 0751 that archive() gives its files, so a test
    // can tell which of the two the target ended up with.
    write_file(target_, "old AppImage");
    ::chmod(target_.c_str(), 0750);
  }

  // A gzip-compressed tar archive of `entries` (path → content; a path ending in "/" is a
  // directory), in that order, made by tar.
  std::string archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const auto tree = sandbox_.dir("tree");
    // With --no-recursion a named directory is stored as a bare entry, so the archive holds just
    // the listed paths in the listed order.
    std::vector<std::string> args{"-czf", (sandbox_.root() / "package.tar.gz").string(), "-C", tree.string(),
                                  "--no-recursion"};
    for (const auto& [path, content] : entries) {
      // For "d.AppImage/" the parent path is d.AppImage itself, so this also creates the directory
      // entries; for "usr/bin/new.AppImage" it creates usr/bin.
      std::filesystem::create_directories((tree / path).parent_path());
      if (!path.ends_with('/')) {
        write_file(tree / path, content);
        ::chmod((tree / path).c_str(), 0751);
        // Set after the write, which would otherwise stamp the current time over it. The fixed
        // second is what the install test looks for on the target.
        const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ::utimensat(AT_FDCWD, (tree / path).c_str(), times, 0);
      }
      args.push_back(path);
    }
    auto made = support::process::run("tar", args);
    EXPECT_TRUE(made && made->exit_status == 0);
    std::filesystem::remove_all(tree);
    return read_file(sandbox_.root() / "package.tar.gz");
  }

  // sandbox_ must stay ahead of tmp_ and target_, whose initialisers call it.
  Sandbox sandbox_;
  std::filesystem::path tmp_ = sandbox_.dir("tmp");
  std::filesystem::path target_ = sandbox_.dir("apps") / "Vantle.AppImage";
  ScopedEnv env_;
};

TEST_F(AppImage, TakesTheFirstAppImageFileFromAnArchiveWithItsModeAndTime) {
  // Two decoys come before the right entry: a suffix in the wrong case and a directory with the
  // right suffix. The file after it shows that the first match wins, not the last.
  const auto package = archive({{"x.appimage", "lower case"},
                                {"d.AppImage/", ""},
                                {"usr/bin/new.AppImage", "new AppImage"},
                                {"later.AppImage", "later"}});
  auto installed = updater::install(PackageKind::appimage, package, target_, kAnyOffer);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_file(target_), "new AppImage");
  EXPECT_EQ(mode_of(target_), 0751u);
  struct stat info {};
  ::stat(target_.c_str(), &info);
  EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
  EXPECT_TRUE(updater_test::is_empty_dir(tmp_));
}

TEST_F(AppImage, AnArchiveWithoutAnAppImageLeavesTheOldOneInPlace) {
  const auto package = archive({{"x.appimage", "lower case"}, {"x.AppImage.tar", "not it"}, {"d.AppImage/", ""}});
  auto installed = updater::install(PackageKind::appimage, package, target_, kAnyOffer);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "binary for the current target not found in the archive");
  EXPECT_EQ(read_file(target_), "old AppImage");
  EXPECT_EQ(mode_of(target_), 0750u);
  EXPECT_TRUE(updater_test::is_empty_dir(tmp_));
}

TEST_F(AppImage, ABareFileReplacesTheTargetAndKeepsItsModeBits) {
  for (const auto kind : {PackageKind::appimage, PackageKind::unknown}) {
    // The literal is split because a hex escape takes in all the hex digits that follow it: in one
    // piece, the E of ELF would become part of \x7F.
    auto installed = updater::install(kind,
                                      "\x7F"
                                      "ELF new AppImage",
                                      target_, kAnyOffer);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(read_file(target_),
              "\x7F"
              "ELF new AppImage");
    // Bare bytes carry no mode, so the 0750 of the old file has to be carried over.
    EXPECT_EQ(mode_of(target_), 0750u);
    EXPECT_TRUE(updater_test::is_empty_dir(tmp_));
  }
}

TEST_F(AppImage, AMissingTargetFailsWithTheSystemText) {
  auto installed =
      updater::install(PackageKind::appimage, "new", target_.parent_path() / "missing.AppImage", kAnyOffer);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "No such file or directory");
}

// In a private mount namespace, the target is a file bind-mounted into a fresh tmpfs, so
// no base directory (all on the tmpfs) shares its device.
TEST_F(AppImage, RefusesWhenNoTemporaryDirectoryIsOnTheTargetsFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const auto mount_point = sandbox_.dir("mnt");
  // The namespace and its mounts are set up in a child, so the test process keeps its own view of
  // the file system, and the mounts go away with the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new mount namespace can still pass mounts on to the old one; making the whole tree private
    // first stops that. Exit status 77 tells the parent that the set-up was not possible, which it
    // turns into a skip.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0)
      ::_exit(77);
    const auto mounted_target = mount_point / "Vantle.AppImage";
    // A file can be bind-mounted only over a file that already exists, hence the empty one.
    write_file(mounted_target, "");
    std::filesystem::create_directories(mount_point / "tmp");
    if (::mount(target_.c_str(), mounted_target.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
    ::setenv("TMPDIR", (mount_point / "tmp").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (mount_point / "tmp").c_str(), 1);
    auto installed = updater::install(PackageKind::appimage, "new", mounted_target, kAnyOffer);
    // The refusal must also leave nothing behind in the temporary directory. The child reports
    // through its exit status, because a failed expectation recorded here would stay in its own
    // copy of the test state.
    const bool right = !installed &&
                       installed.error().message == "temp directory is not on the same mount point as the AppImage" &&
                       std::filesystem::is_empty(mount_point / "tmp");
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit status to read, so a crash fails here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The bind mount shows the same file as target_, so a write through it would be seen here.
  EXPECT_EQ(read_file(target_), "old AppImage");
  EXPECT_EQ(mode_of(target_), 0750u);
}

// A child replaces the target over and over, alternating two versions, and is killed at a
// random moment. The target must then hold one version whole; if the kill fell between the
// two renames, the old version waits whole in the backup.
TEST_F(AppImage, AKillDuringReplacementNeverLeavesAPartialTarget) {
  // Each version is 1 MiB of one letter, so a cut or mixed file equals neither.
  const std::string first(1 << 20, 'a'), second(1 << 20, 'b');
  // The target starts as one of the two versions, so a kill before the first replacement also
  // finds whole content.
  write_file(target_, first);
  std::mt19937 random(std::random_device{}());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int rounds = 0;
  for (; rounds < 200 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no exit, so the child never gets back into the test code and runs until the
      // kill, which comes 0 to 15 ms after the fork. The first replacement writes the second
      // version, since flip starts false.
      for (bool flip = false;; flip = !flip) (void)updater::replace_appimage(flip ? first : second, target_, kAnyOffer);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The kill fell after the old file was moved away and before the new one took its place.
    // Moving the backup back lets the check below judge its content and gives the next round a
    // target to replace.
    if (!std::filesystem::exists(target_)) {
      std::filesystem::path backup;
      for (const auto& dir : std::filesystem::directory_iterator(tmp_))
        if (std::filesystem::exists(dir.path() / "current_app.AppImage")) backup = dir.path() / "current_app.AppImage";
      ASSERT_FALSE(backup.empty()) << "round " << rounds << ": target and backup both gone";
      std::filesystem::rename(backup, target_);
    }
    const auto content = read_file(target_);
    ASSERT_TRUE(content == first || content == second) << "round " << rounds << ": " << content.size() << " bytes";
    // A killed child cannot clean up after itself. Without this, a later round could find a backup
    // left by an earlier one and take it for its own.
    for (const auto& dir : std::filesystem::directory_iterator(tmp_)) std::filesystem::remove_all(dir.path());
  }
  // Guards against passing without having tested a single kill, should the deadline come first.
  EXPECT_GT(rounds, 0);
}

}  // namespace
