/*
 * Tests reading small files that may be missing, too large, or not files at all.
 * read_bounded_file() has three outcomes: contents, nothing for a missing file, or an error.
 * parse_bounded_file() adds a reader and folds refusals and missing files into nullopt, so those
 * tests look at the directory to tell them apart: a refused file has moved to a name ending in
 * ".rejected".
 */
#include "support/bounded_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

class BoundedFile : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file(const std::string& name, std::size_t size, char fill) const {
    const auto path = dir_ / name;
    // Replaces an earlier file of that name. The temporary stream closes at the end of the
    // statement, so the whole size is on disk when the path is returned.
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
    return path;
  }

  // The process id keeps test processes that run at the same time out of each other's directory.
  const fs::path dir_ = fs::temp_directory_path() / ("bounded_file_test_" + std::to_string(::getpid()));
};

TEST_F(BoundedFile, TakesOnlyRegularFilesUpToTheLimit) {
  struct Case {
    std::string what;
    // Called in the loop below, so a file is created when its case is reached and not while the
    // table is built.
    std::function<fs::path()> make;
    std::string expected;  // the contents, or "error: <message>"
  };
  const Case cases[] = {
      {"a regular file", [&] { return file("good.json", 2, '{'); }, "{{"},
      {"a link to a regular file",
       [&] {
         fs::create_symlink(file("target.json", 3, 'x'), dir_ / "link.json");
         return dir_ / "link.json";
       },
       "xxx"},
      {"exactly the limit", [&] { return file("full.json", support::kBoundedFileLimit, ' '); },
       std::string(support::kBoundedFileLimit, ' ')},
      {"one byte over the limit", [&] { return file("over.json", support::kBoundedFileLimit + 1, ' '); },
       "error: larger than 1 MiB"},
      {"50 MiB of nesting", [&] { return file("deep.json", 50 * 1024 * 1024, '['); }, "error: larger than 1 MiB"},
      {"a FIFO nobody writes to",
       [&] {
         ::mkfifo((dir_ / "fifo.json").c_str(), 0600);
         // A plain open for reading would block here until a writer came, so a reader that didn't
         // guard against it would hang the test.
         return dir_ / "fifo.json";
       },
       "error: not a regular file"},
      {"a link to /dev/zero",
       [&] {
         // The device reports size 0 but never ends, so a check of the reported size alone would
         // let it through.
         fs::create_symlink("/dev/zero", dir_ / "zero.json");
         return dir_ / "zero.json";
       },
       "error: not a regular file"},
      {"a directory",
       [&] {
         fs::create_directory(dir_ / "dir.json");
         return dir_ / "dir.json";
       },
       "error: not a regular file"},
      {"a path through a file", [&] { return file("plain", 1, 'x') / "below.json"; }, "error: Not a directory"},
  };
  for (const auto& c : cases) {
    const auto read = support::read_bounded_file(c.make());
    // Lets errors and contents pass but stops at "no file", which would make the double
    // dereference below invalid.
    ASSERT_TRUE(!read || *read) << c.what;
    EXPECT_EQ(read ? **read : "error: " + read.error().message, c.expected) << c.what;
  }
}

TEST_F(BoundedFile, NoFileIsNothingRatherThanAnError) {
  const auto read = support::read_bounded_file(dir_ / "absent.json");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, std::nullopt);
  const auto dangling = dir_ / "dangling.json";
  fs::create_symlink(dir_ / "absent.json", dangling);
  // An error would become the text "error" and fail the comparison, so a dangling link must count
  // as no file.
  EXPECT_EQ(support::read_bounded_file(dangling).value_or("error"), std::nullopt);
}

TEST_F(BoundedFile, AFileThatIsRefusedIsSetAsideWhole) {
  const auto refuse_all = [](std::string_view) -> support::Result<int> { return support::fail("no thanks"); };
  const auto accept_all = [](std::string_view text) -> support::Result<std::size_t> { return text.size(); };
  // += appends without a separator: big.json becomes big.json.rejected.
  auto aside = [](fs::path path) { return path += ".rejected"; };

  // Over the limit: read no further, and kept under the other name as it was.
  const auto big = file("big.json", support::kBoundedFileLimit + 1, '[');
  // accept_all would have answered with the size, so nullopt shows that the limit refused the file
  // before the reader saw it.
  EXPECT_EQ(support::parse_bounded_file(big, "test file", accept_all), std::nullopt);
  EXPECT_FALSE(fs::exists(big));
  EXPECT_EQ(fs::file_size(aside(big)), support::kBoundedFileLimit + 1);

  // Refused by its reader: a second refusal replaces the first one set aside.
  const auto refused = file("refused.json", 3, 'a');
  EXPECT_EQ(support::parse_bounded_file(refused, "test file", refuse_all), std::nullopt);
  file("refused.json", 5, 'b');
  EXPECT_EQ(support::parse_bounded_file(refused, "test file", refuse_all), std::nullopt);
  EXPECT_FALSE(fs::exists(refused));
  // 5 bytes, not 3: the second refused file has taken the place of the first.
  EXPECT_EQ(fs::file_size(aside(refused)), 5u);

  // A link is set aside as the link: what it points to stays where it is.
  fs::create_symlink("/dev/zero", dir_ / "zero.json");
  EXPECT_EQ(support::parse_bounded_file(dir_ / "zero.json", "test file", accept_all), std::nullopt);
  EXPECT_EQ(fs::read_symlink(aside(dir_ / "zero.json")), "/dev/zero");

  // A good file and a missing one stay as they are.
  const auto good = file("good.json", 2, 'x');
  // The 2 is the size that accept_all returned for the two-byte file.
  EXPECT_EQ(support::parse_bounded_file(good, "test file", accept_all), 2u);
  EXPECT_EQ(support::parse_bounded_file(dir_ / "absent.json", "test file", accept_all), std::nullopt);
  EXPECT_TRUE(fs::exists(good));
  EXPECT_FALSE(fs::exists(aside(good)));
  EXPECT_FALSE(fs::exists(aside(dir_ / "absent.json")));
}

}  // namespace
