#include "browsing/download_files.h"
#include "browsing/download_names.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

namespace browsing {
namespace {

TEST(DownloadNames, AreOnePlainFileName) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\\b.txt", "a_b.txt"},
      {".hidden", "hidden"},
      {"...", "download"},
      {"", "download"},
      {"  spaced name.txt  ", "spaced name.txt"},
      {"tab\there\n.txt", "tab_here_.txt"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"bell\x7f\xc2\x85.txt", "bell__.txt"},  // DEL and the C1 control NEL
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},  // invalid UTF-8 becomes U+FFFD
      {"Übersicht – März.xlsx", "Übersicht – März.xlsx"},
  };
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(sanitize_download_name(suggested), expected) << suggested;
}

TEST(DownloadNames, LongNamesKeepTheirExtensionAndWholeCharacters) {
  const auto cut = sanitize_download_name(std::string(300, 'a') + ".pdf");
  EXPECT_EQ(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with("a.pdf"));

  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "ä";  // two bytes each
  const auto cut_umlauts = sanitize_download_name(umlauts + ".txt");
  EXPECT_LE(cut_umlauts.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut_umlauts.ends_with("ä.txt")) << cut_umlauts;

  // An absurd "extension" is not kept whole at the stem's expense.
  EXPECT_EQ(sanitize_download_name("x." + std::string(300, 'e')).size(), kMaxDownloadNameBytes);
}

TEST(DownloadNames, NumberingGoesBeforeTheExtension) {
  EXPECT_EQ(numbered_name("report.pdf", 0), "report.pdf");
  EXPECT_EQ(numbered_name("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numbered_name("backup.tar.gz", 2), "backup (2).tar.gz");
  EXPECT_EQ(numbered_name("README", 3), "README (3)");
  EXPECT_EQ(numbered_name("v1.2.zip", 1), "v1.2 (1).zip");
}

class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "downloads-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

TEST_F(DownloadFiles, PartialFilesAvoidFilesAndRunningDownloads) {
  EXPECT_EQ(partial_path_for(dir_, "a.bin", {}), dir_ / "a.bin.part");
  write("a.bin.part", "someone else's");
  EXPECT_EQ(partial_path_for(dir_, "a.bin", {}), dir_ / "a (1).bin.part");
  EXPECT_EQ(partial_path_for(dir_, "a.bin", {dir_ / "a (1).bin.part"}), dir_ / "a (2).bin.part");
}

TEST_F(DownloadFiles, PublishingNeverReplacesAFile) {
  write("a.bin", "older");
  write("a (1).bin", "older too");
  write("a.bin.part", "new");
  const auto saved = publish_download(dir_ / "a.bin.part", "a.bin");
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(*saved, dir_ / "a (2).bin");
  EXPECT_EQ(read("a (2).bin"), "new");
  EXPECT_EQ(read("a.bin"), "older");
  EXPECT_EQ(read("a (1).bin"), "older too");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.bin.part"));
}

TEST_F(DownloadFiles, AMissingPartialFileIsAnError) {
  const auto saved = publish_download(dir_ / "gone.part", "gone");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "No such file or directory");
}

TEST_F(DownloadFiles, TheDownloadDirectoryComesFromTheUserDirs) {
  // GLib reads the user-dirs file once per process: this is the only case that sets it.
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  EXPECT_EQ(download_directory(), home / "Fetched");
}

}  // namespace
}  // namespace browsing
