/*
 * Checks registering, querying and unregistering a scheme against the real xdg-mime and
 * update-desktop-database programs in a temporary home. Registration creates or updates the
 * program's desktop entry and then has those programs refresh the cache and set the default
 * handler. Querying and unregistering work on that default, and the entry file outlives it.
 * Expected texts are built from the running test program's own path.
 */
#include "deep_link/registration.h"
#include "deep_link/desktop_entry.h"
#include "support/process.h"
#include "support/xdg.h"

#include "fakes/log_capture.h"
#include "home_fixture.h"

namespace fs = std::filesystem;
using deep_link::Launcher;

namespace {

class Registration : public TempHome {
 protected:
  // Holds the result of the path lookup, which may be an error, so a failed lookup surfaces only
  // when the launcher is used.
  Launcher launcher{support::xdg::executable_path(), "Vantle"};
  std::string entry_name = deep_link::entry_file_name(*support::xdg::executable_path());
  // Computed on each call, because the temporary directory is not yet known when the fixture's
  // members are initialised.
  fs::path entry() const { return applications() / entry_name; }
  std::string exec() const { return deep_link::exec_value(support::xdg::executable_path()->string()); }

  // Returns the program's raw output, including the final newline, which the comparisons therefore
  // add to the entry name.
  static std::string query_default() {
    auto ran = support::process::run("xdg-mime", {"query", "default", "x-scheme-handler/vantle"},
                                     support::process::Output::capture);
    return ran ? ran->output : "<xdg-mime did not run>";
  }
};

TEST_F(Registration, FirstRegistrationWritesTheTemplateAndMakesItTheDefault) {
  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));

  EXPECT_EQ(read(entry()), "[Desktop Entry]\nType=Application\nName=Vantle\nExec=" + exec() +
                               "\nTerminal=false\nMimeType=x-scheme-handler/vantle\nNoDisplay=true\n");
  EXPECT_EQ(query_default(), entry_name + "\n");
  EXPECT_NE(read(applications() / "mimeinfo.cache").find("x-scheme-handler/vantle=" + entry_name), std::string::npos);
  EXPECT_EQ(deep_link::is_scheme_registered(launcher, "vantle"), true);
  // The same entry exists, yet a scheme it was not registered for is still reported as
  // unregistered.
  EXPECT_EQ(deep_link::is_scheme_registered(launcher, "other"), false);
}

TEST_F(Registration, AnUpToDateEntryIsNotRewrittenButTheDesktopProgramsStillRun) {
  fs::create_directories(applications());
  // The comment, the extra section and the key order would show a rewrite. The MIME type and the
  // Exec value are already right, and the Exec of the other section must not be mistaken for the
  // entry's own.
  const std::string mine =
      "# hand-edited\n[Desktop Entry]\nName=Mine\nMimeType=text/plain;x-scheme-handler/vantle;\nExec=" + exec() +
      "\n\n[Desktop Action extra]\nExec=other\n";
  { std::ofstream(entry()) << mine; }

  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  EXPECT_EQ(read(entry()), mine);
  EXPECT_TRUE(fs::exists(applications() / "mimeinfo.cache")) << "update-desktop-database ran";
  EXPECT_EQ(query_default(), entry_name + "\n") << "xdg-mime default ran";
}

TEST_F(Registration, AnExistingEntryGetsTheMimeTypeAndTheNewExecAsItsLastKeys) {
  fs::create_directories(applications());
  { std::ofstream(entry()) << "[Desktop Entry]\nExec=\"/old/place\" %u\nName=Mine\nType=Application\n"; }

  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  // The old Exec line leaves its place at the top. The added type list ends in a semicolon, unlike
  // the one in a newly created entry.
  EXPECT_EQ(read(entry()),
            "[Desktop Entry]\nName=Mine\nType=Application\nMimeType=x-scheme-handler/vantle;\nExec=" + exec() + "\n");
}

TEST_F(Registration, SwitchingBetweenAppImageAndExecutableRewritesExec) {
  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  {
    testing_env::ScopedEnv appimage;
    appimage.set("APPIMAGE", "/home/u/Apps/Vantle $1.AppImage");
    ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
    // The dollar sign gets one backslash from the Exec quoting, and writing the value to the file
    // doubles that backslash, so the file holds two before $1.
    EXPECT_NE(read(entry()).find("Exec=\"/home/u/Apps/Vantle \\\\$1.AppImage\" %u\n"), std::string::npos)
        << read(entry());
  }
  // With APPIMAGE gone again the entry must return to the executable's path, so the path is worked
  // out anew at each registration.
  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  EXPECT_NE(read(entry()).find("Exec=" + exec() + "\n"), std::string::npos) << read(entry());
}

TEST_F(Registration, UnusableFilesAreReplacedButForeignOnesAreLeftAlone) {
  fs::create_directories(applications());
  { std::ofstream(entry()) << "[Desktop Entry\ngarbage\n"; }
  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  // The first 33 characters are the 16 of the header line and the 17 of the Type line, enough to
  // recognise the template. The unclosed header made the old text unparsable.
  EXPECT_EQ(read(entry()).substr(0, 33), "[Desktop Entry]\nType=Application\n");

  const std::string foreign = "[Something Else]\nk=v\n";
  { std::ofstream(entry()) << foreign; }
  // This file parses but has no [Desktop Entry] section. Registration still succeeds and leaves
  // its text as it was.
  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  EXPECT_EQ(read(entry()), foreign);
}

TEST_F(Registration, FailuresCarryTheCauseText) {
  fakes::LogCapture log;
  {
    // The data directory is a file, so the applications directory cannot be made.
    std::ofstream(data_home()) << "not a directory";
    auto failed = deep_link::register_scheme(launcher, "vantle");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Not a directory");
    // Removed so that the next block can fail only through its own cause, the failed path lookup.
    fs::remove(data_home());
  }
  {
    auto failed = deep_link::register_scheme(Launcher{support::fail("cannot read /proc/self/exe"), "V"}, "vantle");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "cannot read /proc/self/exe");
  }
  // These failures are only returned to the caller; the log is kept for desktop programs that
  // cannot start, as the next test shows.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Registration, ADesktopProgramThatCannotStartIsLoggedAndReturned) {
  fs::create_directories(root_ / "empty-path");
  testing_env::ScopedEnv path;
  // With an empty directory as the whole search path, neither desktop program can be found, while
  // the entry file can still be written.
  path.set("PATH", (root_ / "empty-path").string());
  fakes::LogCapture log;

  auto failed = deep_link::register_scheme(launcher, "vantle");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "No such file or directory");
  auto query = deep_link::is_scheme_registered(launcher, "vantle");
  ASSERT_FALSE(query);
  // Exactly two lines across both calls, so the failure of each program is logged once.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "error Failed to run OS command `update-desktop-database`: No such file or directory",
                             "error Failed to run OS command `xdg-mime`: No such file or directory"}));
}

TEST_F(Registration, UnregisterRemovesOnlyThisProgramsDefault) {
  // With no list to edit, unregistering is an error rather than a success without effect.
  EXPECT_FALSE(deep_link::unregister_scheme(launcher, "vantle")) << "no mimeapps.list yet";

  ASSERT_TRUE(deep_link::register_scheme(launcher, "vantle"));
  fs::create_directories(config_home());
  const auto list = config_home() / "mimeapps.list";
  {
    // Overwrites whatever registration put in the list, so the expected text does not depend on
    // how xdg-mime formats it. The neighbouring default and the other section are there to show
    // that they survive.
    std::ofstream(list)
        << "[Default Applications]\nx-scheme-handler/vantle=" << entry_name
        << "\nx-scheme-handler/other=other.desktop\n\n[Added Associations]\ntext/plain=a.desktop;b.desktop;\n";
  }
  ASSERT_TRUE(deep_link::unregister_scheme(launcher, "vantle"));
  EXPECT_EQ(read(list),
            "[Default Applications]\nx-scheme-handler/other=other.desktop\n\n"
            "[Added Associations]\ntext/plain=a.desktop;b.desktop;\n");
  EXPECT_TRUE(fs::exists(entry())) << "the entry itself stays";

  // A default naming another program stays, yet the file is written back (normalised).
  { std::ofstream(list) << "\n[Default Applications]\nx-scheme-handler/vantle = someone-else.desktop\n"; }
  ASSERT_TRUE(deep_link::unregister_scheme(launcher, "vantle"));
  // The leading blank line and the spaces around the equals sign are gone, which shows that the
  // file was written anew although no default was removed.
  EXPECT_EQ(read(list), "[Default Applications]\nx-scheme-handler/vantle=someone-else.desktop\n");
}

}  // namespace
