// What an AppImage says about its version, read from real file systems made by mksquashfs
// behind a real ELF program, and an AppImage update refused when it is not the offered one.
#include "updater/install/appimage_version.h"
#include "updater/install/install.h"

#include "sandbox.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using updater_test::read_file;
using updater_test::Sandbox;
using updater_test::write_file;

std::string entry_declaring(std::string_view version) {
  return "[Desktop Entry]\nType=Application\nName=Vantle\nExec=vantle-desktop %u\nX-AppImage-Version=" +
         std::string(version) + "\n";
}

// An AppImage whose top directory holds `files`: a real ELF program (this machine's `true`)
// carrying the AppImage mark, followed by the file system mksquashfs makes with `options`.
std::string make_appimage(const Sandbox& sandbox, const std::vector<std::pair<std::string, std::string>>& files,
                          const std::vector<std::string>& options) {
  const auto dir = sandbox.dir("AppDir");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "usr/bin");
  write_file(dir / "usr/bin/vantle-desktop", std::string(20000, 'x'));
  for (const auto& [name, contents] : files) write_file(dir / name, contents);
  const auto image = sandbox.root() / "image.squashfs";
  std::filesystem::remove(image);
  std::vector<std::string> args{dir.string(), image.string(), "-noappend", "-quiet", "-no-progress"};
  args.insert(args.end(), options.begin(), options.end());
  const auto made = support::process::run("mksquashfs", args, support::process::Output::capture);
  EXPECT_TRUE(made && made->exit_status == 0) << (made ? made->output : made.error().message);
  std::string runtime = read_file("/bin/true");
  runtime.replace(8, 3, std::string("AI\x02", 3));
  return runtime + read_file(image);
}

TEST(AppImageVersion, ReadsTheVersionOfEveryCompressionAndLayout) {
  Sandbox sandbox;
  // A large entry spans whole blocks and ends in a fragment; without fragments its tail is a
  // block of its own; a small one lies in a fragment with other small files.
  const std::string padding = "Comment=" + std::string(9000, 'c') + "\n";
  const struct {
    std::vector<std::string> options;
    std::string extra;
  } cases[] = {
      {{"-comp", "gzip"}, ""},
      {{"-comp", "xz", "-no-fragments"}, ""},
      {{"-comp", "zstd", "-b", "4096"}, padding},
      {{"-comp", "gzip", "-b", "4096", "-no-fragments", "-noI", "-noD"}, padding},  // stored uncompressed
  };
  for (const auto& c : cases) {
    const auto image = make_appimage(
        sandbox, {{"io.vantle.desktop.desktop", entry_declaring("1.4.0-rc.2") + c.extra}, {"AppRun", "#!/bin/sh\n"}},
        c.options);
    ASSERT_TRUE(updater::is_appimage(image));
    const auto version = updater::appimage_version(image);
    EXPECT_EQ(version.value_or(version.error().message), "1.4.0-rc.2") << c.options[1];
  }
}

TEST(AppImageVersion, AnAppImageThatDoesNotSayOrIsDamagedHasNoVersion) {
  Sandbox sandbox;
  const auto unsaid =
      make_appimage(sandbox, {{"x.desktop", "[Desktop Entry]\nName=Vantle\n"}, {"README", "no version"}}, {});
  EXPECT_EQ(updater::appimage_version(unsaid).error().message, "the package does not say which version it is");
  const auto no_entry = make_appimage(sandbox, {{"AppRun", "#!/bin/sh\n"}}, {});
  EXPECT_FALSE(updater::appimage_version(no_entry));

  // Cut anywhere, the image fails cleanly, or reads right when what it needs is still there
  // (the tables at its end and its padding are not read).
  const auto whole = make_appimage(sandbox, {{"x.desktop", entry_declaring("2.0.0")}}, {"-b", "4096"});
  for (std::size_t cut = 0; cut < whole.size(); cut += 61) {
    const auto read = updater::appimage_version(whole.substr(0, cut));
    if (read) {
      EXPECT_EQ(*read, "2.0.0");
    }
  }
  EXPECT_FALSE(updater::appimage_version(whole.substr(0, whole.size() / 2)));

  EXPECT_FALSE(updater::is_appimage(read_file("/bin/true")));
  EXPECT_FALSE(updater::is_appimage("new"));
}

TEST(AppImageVersion, AnUpdateInstallsOnlyAnAppImageOfTheOfferedNewerVersion) {
  Sandbox sandbox;
  const auto target = sandbox.root() / "Vantle.AppImage";
  const auto offer_of = [](std::string_view offered) {
    return updater::Offer{.version = *support::semver::parse(offered), .running = *support::semver::parse("1.0.0")};
  };
  const auto older = make_appimage(sandbox, {{"x.desktop", entry_declaring("0.9.0")}}, {});
  const auto newer = make_appimage(sandbox, {{"x.desktop", entry_declaring("1.1.0")}}, {});
  const struct {
    std::string_view package;
    std::string_view offered;
    std::string refusal;  // empty: installs
  } cases[] = {
      {older, "9.9.9", "the package is version 0.9.0, not the offered 9.9.9"},
      {older, "0.9.0", "version 0.9.0 is not newer than the running 1.0.0"},
      {newer, "1.1.0", ""},
  };
  for (const auto& c : cases) {
    write_file(target, "running");
    ::chmod(target.c_str(), 0755);
    const auto installed = updater::install(updater::PackageKind::appimage, c.package, target, offer_of(c.offered));
    if (c.refusal.empty()) {
      EXPECT_TRUE(installed) << installed.error().message;
      EXPECT_EQ(read_file(target), c.package);
    } else {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error().message, c.refusal);
      EXPECT_EQ(read_file(target), "running");
    }
  }
}

}  // namespace
