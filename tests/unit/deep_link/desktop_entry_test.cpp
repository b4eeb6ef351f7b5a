/*
 * Checks how desktop entries for link handling are quoted, named, created and updated, and how the
 * schemes are read from the configuration. The string cases compare exact text, while the
 * HostileExec tests let desktop-file-validate and GLib interpret entries for real scripts in
 * awkwardly named directories. There make_entry writes a script and its entry, and
 * launch_through_glib starts it and reads back the arguments the script recorded. The update cases
 * parse a section, change it in place and check both the returned flag and the text written out.
 */
#include "deep_link/desktop_entry.h"
#include "deep_link/config.h"
#include "support/gobject_ptr.h"
#include "support/process.h"

#include "support/scoped_env.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(ExecValue, QuotesTheTargetSoNoPathChangesTheCommand) {
  struct Case {
    std::string target;
    std::string exec;
  };
  // Inside the double quotes a backslash goes before a double quote, dollar sign, backtick or
  // backslash. A percent sign is doubled, since a single one would start a field code: 100%u
  // becomes 100%%u. Single quotes, semicolons and the like need nothing, and the real %u stays
  // outside the quotes.
  const Case cases[] = {
      {"/usr/bin/vantle-desktop", R"("/usr/bin/vantle-desktop" %u)"},
      {"/opt/My Apps/vantle", R"("/opt/My Apps/vantle" %u)"},
      {R"(/opt/say "hi"/x)", R"("/opt/say \"hi\"/x" %u)"},
      {"/opt/$HOME/`id`", R"("/opt/\$HOME/\`id\`" %u)"},
      {R"(/opt/back\slash)", R"("/opt/back\\slash" %u)"},
      {"/opt/100%u/%f", R"("/opt/100%%u/%%f" %u)"},
      {"/opt/'single';&|<>*?", R"("/opt/'single';&|<>*?" %u)"},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link::exec_value(c.target), c.exec) << c.target;
}

TEST(NewEntry, IsTheSevenLineTemplate) {
  EXPECT_EQ(deep_link::new_entry_text("Vantle", R"("/usr/bin/vantle-desktop" %u)", "x-scheme-handler/vantle"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vantle\n"
            "Exec=\"/usr/bin/vantle-desktop\" %u\n"
            "Terminal=false\n"
            "MimeType=x-scheme-handler/vantle\n"
            "NoDisplay=true\n");
}

// The directory is dropped and "-handler.desktop" appended. Byte 0xff cannot occur in UTF-8, so it
// becomes the replacement character U+FFFD, whose bytes are ef bf bd.
TEST(EntryFileName, IsTheExecutableNameWithInvalidBytesReplaced) {
  EXPECT_EQ(deep_link::entry_file_name("/usr/bin/vantle-desktop"), "vantle-desktop-handler.desktop");
  EXPECT_EQ(deep_link::entry_file_name("/opt/bad\xff"
                                       "name"),
            "bad\xef\xbf\xbdname-handler.desktop");
}

// Program locations whose names would change a carelessly quoted command.
const std::vector<std::string> kHostileDirs = {
    "plain", "with space", R"(a "b" $HOME `id` back\slash 'q' ;&|<>*?)", "tab\tand\nnewline", "100%u %%",
};

// Writes the handler entry for a program in each hostile directory and checks it with the
// desktop's own tools.
class HostileExec : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directories.
    root_ = fs::temp_directory_path() / ("hostile_exec_" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates dir/run, a script that writes its argv NUL-separated to $ARGV_OUT, and the entry
  // that launches it; returns the entry's path.
  fs::path make_entry(const std::string& dir_name) {
    const auto dir = root_ / dir_name;
    fs::create_directories(dir);
    {
      // The block closes the script before it is made executable and used; Linux refuses to
      // execute a file that is still open for writing.
      std::ofstream script(dir / "run");
      // printf repeats its format for each argument, ending each with a NUL. The result is written
      // under a temporary name and then renamed, so a reader waiting for the final name never
      // finds a half-written file.
      script << "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$ARGV_OUT.tmp\"\nmv \"$ARGV_OUT.tmp\" \"$ARGV_OUT\"\n";
    }
    fs::permissions(dir / "run", fs::perms::owner_all);
    // Every directory shares this one entry file, so a call replaces the entry of the previous
    // one; use the returned path before calling again.
    const auto entry = root_ / "t-handler.desktop";
    std::ofstream(entry) << deep_link::new_entry_text("T", deep_link::exec_value((dir / "run").string()),
                                                      "x-scheme-handler/vantle");
    return entry;
  }

  // What GLib's desktop-entry code runs for the entry, given a link.
  std::vector<std::string> launch_through_glib(const fs::path& entry) {
    const auto output = root_ / "argv.txt";
    // A file left by the previous directory would end the wait below at once and yield the wrong
    // arguments.
    fs::remove(output);
    testing_env::ScopedEnv env;
    env.set("ARGV_OUT", output.string());
    auto info = support::GRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new_from_filename(entry.c_str()));
    if (!info) return {"<GLib refused the entry>"};
    // A one-element list on the stack, which needs no freeing. The error strings returned around
    // it end up in the failed comparison, where they name the cause.
    GList uris{const_cast<char*>("vantle://x/p?q=1"), nullptr, nullptr};
    support::GErrorPtr error;
    if (!g_app_info_launch_uris(G_APP_INFO(info.get()), &uris, nullptr, support::out(error)))
      return {std::string("<launch failed: ") + error->message + ">"};

    // Launching does not wait for the program, so this polls for up to 500 * 10 ms = 5 s. On a
    // timeout the file cannot be opened and the returned list is empty.
    for (int i = 0; i < 500 && !fs::exists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(output, std::ios::binary);
    std::vector<std::string> argv;
    // Splitting at NUL keeps newlines inside an argument, which one of the hostile directory names
    // contains.
    for (std::string arg; std::getline(in, arg, '\0');) argv.push_back(arg);
    return argv;
  }

  fs::path root_;
};

TEST_F(HostileExec, EntriesPassDesktopFileValidate) {
  for (const auto& name : kHostileDirs) {
    auto validated =
        support::process::run("desktop-file-validate", {make_entry(name).string()}, support::process::Output::capture);
    ASSERT_TRUE(validated);
    EXPECT_EQ(validated->exit_status, 0) << name;
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(validated->output, "") << name;
  }
}

TEST_F(HostileExec, GlibRunsExactlyThatProgramWithTheLink) {
  for (const auto& name : kHostileDirs) {
    // GLib looks the program up before it undoes "%%", so it refuses any program path
    // with a '%' in it, however it is written; such paths are checked by the validator only.
    if (name.find('%') != std::string::npos) continue;
    const auto program = (root_ / name / "run").string();
    EXPECT_EQ(launch_through_glib(make_entry(name)), (std::vector<std::string>{program, "vantle://x/p?q=1"})) << name;
  }
}

TEST(UpdateEntry, AddsTheMimeTypeAndExecOnlyWhenMissingOrChanged) {
  const std::string mime = "x-scheme-handler/vantle";
  const std::string exec = R"("/usr/bin/vantle-desktop" %u)";
  struct Case {
    std::string section_body;
    bool changed;
    std::string result;  // the section as written
  };
  // MimeType and Exec move to the end even when the flag is false, so the flag reports changed
  // values, not changed order. List items are compared whole: vantle2 does not count as vantle,
  // and the missing type goes in front. Of repeated keys the first value counts and one line
  // remains, as the last case shows.
  const Case cases[] = {
      {"Name=V\nMimeType=x-scheme-handler/vantle\nExec=" + exec + "\n", false,
       "Name=V\nMimeType=x-scheme-handler/vantle\nExec=" + exec + "\n"},
      {"Exec=" + exec + "\nMimeType=text/plain;x-scheme-handler/vantle;\nName=V\n", false,
       "Name=V\nMimeType=text/plain;x-scheme-handler/vantle;\nExec=" + exec + "\n"},
      {"Name=V\nExec=" + exec + "\n", true, "Name=V\nMimeType=x-scheme-handler/vantle;\nExec=" + exec + "\n"},
      {"MimeType=x-scheme-handler/vantle2;text/plain\nExec=" + exec + "\nName=V\n", true,
       "Name=V\nMimeType=x-scheme-handler/vantle;x-scheme-handler/vantle2;text/plain\nExec=" + exec + "\n"},
      {"MimeType=x-scheme-handler/vantle\nExec=\"/old/path\" %u\nName=V\n", true,
       "Name=V\nMimeType=x-scheme-handler/vantle\nExec=" + exec + "\n"},
      {"MimeType=x-scheme-handler/vantle\nName=V\n", true,
       "Name=V\nMimeType=x-scheme-handler/vantle\nExec=" + exec + "\n"},
      {"MimeType=x-scheme-handler/vantle\nExec=old\nMimeType=text/plain\nExec=" + exec + "\n", true,
       "MimeType=x-scheme-handler/vantle\nExec=" + exec + "\n"},
  };
  for (const auto& c : cases) {
    auto doc = support::ini::parse("[Desktop Entry]\n" + c.section_body);
    ASSERT_TRUE(doc);
    EXPECT_EQ(deep_link::update_entry(*doc->section("Desktop Entry"), mime, exec), c.changed) << c.section_body;
    EXPECT_EQ(support::ini::write(*doc), "[Desktop Entry]\n" + c.result) << c.section_body;
  }
}

TEST(Config, SchemesComeFromOneProtocolOrAnArrayOfThem) {
  using nlohmann::json;
  using Schemes = std::vector<std::string>;
  // An absent section yields no schemes without being an error, unlike the malformed sections at
  // the end of this test.
  EXPECT_EQ(deep_link::configured_schemes(std::nullopt), std::nullopt);
  EXPECT_EQ(deep_link::configured_schemes(json::parse(R"({"desktop": {"schemes": ["vantle"]}})")), Schemes{"vantle"});
  EXPECT_EQ(deep_link::configured_schemes(json::parse(R"({"desktop": [{"schemes": ["a", "b"]}, {"schemes": ["c"]}]})")),
            (Schemes{"a", "b", "c"}));
  // An empty array counts as malformed too, not as a list of zero schemes.
  for (const char* bad : {R"([])", R"({})", R"({"desktop": "vantle"})", R"({"desktop": {"schemes": "vantle"}})",
                          R"({"desktop": [{"schemes": [1]}]})"})
    EXPECT_FALSE(deep_link::configured_schemes(json::parse(bad))) << bad;
}

}  // namespace
