/*
 * Checks a download's way from the decision whether it may start to its final name on disk. Pure
 * functions clean and number names, judge who started it and pick a digest from a header; the
 * other cases work on real files. PartialFile claims a free name, digest_of_file hashes contents
 * for comparison with the announced value, and publish_download puts the finished file under a
 * name not yet taken. The file cases share a fixture that makes a temporary directory before each
 * case and deletes it afterwards, so they can plant files and links in it.
 */
#include "browsing/content_digest.h"
#include "browsing/download_files.h"
#include "browsing/download_names.h"
#include "browsing/download_policy.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace browsing {
namespace {

// Slashes, backslashes and control characters become underscores and leading dots go, so
// "../../.bashrc" ends as "_.._.bashrc". Replacement counts characters, not bytes: the two-byte
// NEL gives one underscore. A name with nothing left falls back to "download".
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
  // The input is 150 * 2 + 4 = 304 bytes. A two-byte character must not be halved, so the result
  // may stop a byte short of the limit, which is why no exact size is expected.
  EXPECT_LE(cut_umlauts.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut_umlauts.ends_with("ä.txt")) << cut_umlauts;

  // An absurd "extension" is not kept whole at the stem's expense.
  EXPECT_EQ(sanitize_download_name("x." + std::string(300, 'e')).size(), kMaxDownloadNameBytes);
}

// Neither the first nor the last dot decides alone: ".tar.gz" stays together, while "v1.2.zip" is
// split only before ".zip". Number 0 leaves the name unchanged.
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
    // mkdtemp writes the chosen letters over the X's in place, so it needs a string it can modify.
    std::string pattern = (std::filesystem::temp_directory_path() / "downloads-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // A file that can't be opened reads as empty text, so a comparison with expected contents fails
  // instead of throwing.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

// Each planted entry rules out one candidate: a.bin.part is a file, (1) a dangling link, (2) a
// link to that file, and (3) is free itself but has a link beside it. The first usable number is
// therefore 4.
TEST_F(DownloadFiles, PartialFilesTakeOnlyFreeNamesAndNeverFollowALink) {
  write("a.bin.part", "someone else's");
  std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "a (1).bin.part");
  std::filesystem::create_symlink(dir_ / "a.bin.part", dir_ / "a (2).bin.part");
  // The engine would write through a link under its name beside the partial file.
  std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "a (3).bin.part.wkdownload");
  const auto made = PartialFile::create(dir_, "a.bin");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->path(), dir_ / "a (4).bin.part");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(made->path())));
  EXPECT_EQ(read("a.bin.part"), "someone else's");
  // This would exist if creation had gone through one of the dangling links.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nowhere"));

  // The name is taken as soon as it is made: the next download gets the next one.
  const auto next = PartialFile::create(dir_, "a.bin");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->path(), dir_ / "a (5).bin.part");
}

TEST_F(DownloadFiles, OnlyAPartialFileIsRemovedNeverALinkInItsPlace) {
  const auto ours = PartialFile::create(dir_, "ours.bin");
  const auto linked = PartialFile::create(dir_, "linked.bin");
  ASSERT_TRUE(ours && linked);
  ours->remove();
  // symlink_status looks at the name itself; a plain exists() follows links and would also report
  // a dangling one as gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(ours->path())));

  write("target", "kept");
  // The partial file is swapped for a link after its object was made, so remove() has to go by
  // what holds the name now.
  std::filesystem::remove(linked->path());
  std::filesystem::create_symlink(dir_ / "target", linked->path());
  linked->remove();
  EXPECT_TRUE(std::filesystem::is_symlink(linked->path()));
  EXPECT_EQ(read("target"), "kept");
}

TEST_F(DownloadFiles, PublishingNeverReplacesAFile) {
  write("a.bin", "older");
  write("a (1).bin", "older too");
  write("a.bin.part", "new");
  const auto saved = publish_download(dir_ / "a.bin.part", "a.bin");
  ASSERT_TRUE(saved) << saved.error().message;
  // Both "a.bin" and "a (1).bin" are taken, so numbering goes on to 2.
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

// A user's click settles it whatever the initiator. Without one, the page's own origin or an
// unknown initiator asks, and a different origin is refused; a change of scheme from https to http
// already makes it different.
TEST(DownloadPolicy, WhatThePageStartsOnItsOwnAsksOrIsRefused) {
  struct Case {
    bool user_started;
    const char* initiator;
    DownloadStart start;
  };
  const char* page = "https://app.vantle.test";
  const Case cases[] = {
      {true, "https://app.vantle.test", DownloadStart::proceed},
      {true, "https://frame.example", DownloadStart::proceed},  // the user clicked in the frame
      {false, "https://app.vantle.test", DownloadStart::ask},
      {false, "", DownloadStart::ask},  // unknown: withheld by a referrer policy, or a data: link
      {false, "https://frame.example", DownloadStart::refuse},
      {false, "http://app.vantle.test", DownloadStart::refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_start(c.user_started, c.initiator, page), c.start) << c.user_started << " " << c.initiator;
}

TEST(ContentDigest, TheStrongestAnnouncedDigestTheAppKnowsIsChecked) {
  const std::string abc_256 = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  const std::string abc_512 =
      "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
  struct Case {
    std::string header;
    std::optional<GChecksumType> algorithm;
  };
  // SHA-512 wins over SHA-256 when both are present, and unsupported entries or trailing
  // parameters don't hide a usable one. A value must also decode to the algorithm's length: the
  // short one holds 16 bytes where SHA-256 has 32.
  const Case cases[] = {
      {"sha-256=:" + abc_256 + ":", G_CHECKSUM_SHA256},
      {"sha-256=:" + abc_256 + ":, sha-512=:" + abc_512 + ":", G_CHECKSUM_SHA512},
      {"md5=:kAFQmDzST7DWlj99KOF/cg==:,sha-256=:" + abc_256 + ":;p=1", G_CHECKSUM_SHA256},
      {"md5=:kAFQmDzST7DWlj99KOF/cg==:", std::nullopt},      // nothing the app checks
      {"sha-256=" + abc_256, std::nullopt},                  // not a byte sequence
      {"sha-256=:kAFQmDzST7DWlj99KOF/cg==:", std::nullopt},  // too short for the algorithm
      {"sha-256=:not base64!:", std::nullopt},
      {"", std::nullopt},
  };
  // transform leaves an empty optional empty, so a header without a usable digest compares equal
  // to nullopt.
  for (const auto& c : cases)
    EXPECT_EQ(announced_digest(c.header).transform([](const ContentDigest& d) { return d.algorithm; }), c.algorithm)
        << c.header;
}

TEST_F(DownloadFiles, AFileIsCheckedAgainstTheAnnouncedDigest) {
  write("abc", "abc");
  const auto announced = announced_digest("sha-256=:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:");
  ASSERT_TRUE(announced);
  EXPECT_EQ(digest_of_file(dir_ / "abc", announced->algorithm), announced->value);
  write("ab", "ab");
  EXPECT_NE(digest_of_file(dir_ / "ab", announced->algorithm), announced->value);
  // An unreadable file gives no digest at all, so it can't be mistaken for one that matches.
  EXPECT_FALSE(digest_of_file(dir_ / "missing", announced->algorithm));
}

TEST_F(DownloadFiles, TheDownloadDirectoryComesFromTheUserDirs) {
  // GLib reads the user-dirs file once per process: this is the only case that sets it.
  const auto home = dir_ / "home";
  std::filesystem::create_directories(home / ".config");
  // The temporary stream closes at the end of this statement, so the file is complete before GLib
  // reads it. $HOME in it stands for the home directory, so HOME has to be set before the lookup
  // too.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  EXPECT_EQ(download_directory(), home / "Fetched");
}

}  // namespace
}  // namespace browsing
