// The kept picture of a window's last page: what comes back, when it is too old, and who may
// read it.
#include "shell/last_page_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
constexpr int kScreen = 1000;  // device pixels each way

class LastPageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/last-page-XXXXXX";
    dir_ = mkdtemp(pattern);
    store_.emplace(dir_ / "cache" / "last-page" / "main.png");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static wick::LastPage page_at(Clock::time_point taken_at) {
    auto pixels = support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 6));
    gdk_pixbuf_fill(pixels.get(), 0xd02020ff);
    return {.pixels = std::move(pixels), .width = 4, .height = 3, .scale = 2, .taken_at = taken_at};
  }

  std::filesystem::path dir_;
  std::optional<wick::LastPageStore> store_;
};

TEST_F(LastPageStoreTest, KeepsThePictureWithItsSizeScaleAndTimeOwnerOnly) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(now)));
  const auto page = store_->load(now + 1h, kScreen, kScreen);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->fits(4, 3, 2));
  EXPECT_FALSE(page->fits(4, 3, 1));
  EXPECT_FALSE(page->fits(5, 3, 2));
  EXPECT_EQ(page->taken_at, now);
  EXPECT_EQ(gdk_pixbuf_get_width(page->pixels.get()), 8);
  EXPECT_EQ(guint32{gdk_pixbuf_get_pixels(page->pixels.get())[0]}, 0xd0u);

  struct stat file {
  }, directory{};
  ASSERT_EQ(stat(store_->file().c_str(), &file), 0);
  ASSERT_EQ(stat(store_->file().parent_path().c_str(), &directory), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(directory.st_mode & 0777, 0700u);

  store_->forget();
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
}

TEST_F(LastPageStoreTest, OnlyAPictureTakenWithinTheLimitIsShown) {
  const auto taken = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(taken)));
  const struct {
    Clock::duration since;
    bool shown;
  } cases[] = {{0s, true},
               {wick::LastPageStore::kMaxAge, true},
               {wick::LastPageStore::kMaxAge + 1s, false},
               {-1s, false}};  // taken "later" than now: the clock was turned back
  for (const auto& c : cases)
    EXPECT_EQ(store_->load(taken + c.since, kScreen, kScreen).has_value(), c.shown) << c.since.count();
}

TEST_F(LastPageStoreTest, AFileThatIsNotAKeptPictureIsNotShown) {
  std::filesystem::create_directories(store_->file().parent_path());
  std::ofstream(store_->file()) << "not a picture";
  EXPECT_FALSE(store_->load(Clock::now(), kScreen, kScreen));
  // A picture without the size and time it was taken at.
  auto plain = page_at(Clock::now()).pixels;
  ASSERT_TRUE(gdk_pixbuf_save(plain.get(), store_->file().c_str(), "png", nullptr, nullptr));
  EXPECT_FALSE(store_->load(Clock::now(), kScreen, kScreen));
}

TEST_F(LastPageStoreTest, APictureLargerThanTheScreenIsNotDecoded) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(now)));  // 8 × 6 device pixels
  const struct {
    int width, height;
    bool shown;
  } cases[] = {{8, 6, true}, {7, 6, false}, {8, 5, false}, {0, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(store_->load(now, c.width, c.height).has_value(), c.shown) << c.width << "x" << c.height;

  // A planted file whose header claims 20000 × 20000: refused from its header alone.
  std::string bytes;
  {
    std::ifstream in(store_->file(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 24u);
  for (const std::size_t at : {16u, 20u}) bytes.replace(at, 4, std::string("\x00\x00\x4e\x20", 4));
  std::ofstream(store_->file(), std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_FALSE(store_->load(now, 1 << 30, 1 << 30));
}

TEST_F(LastPageStoreTest, ALinkInTheFoldersPlaceIsNeitherReadNorWritten) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  // A kept picture elsewhere, and the folder made a link to it.
  wick::LastPageStore elsewhere(dir_ / "elsewhere" / "last-page" / "main.png");
  ASSERT_TRUE(elsewhere.save(page_at(now)));
  std::filesystem::create_directories(dir_ / "cache");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere" / "last-page", store_->file().parent_path());
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
  const auto written = std::filesystem::last_write_time(elsewhere.file());
  EXPECT_FALSE(store_->save(page_at(now + 1h)));
  store_->forget();
  EXPECT_EQ(std::filesystem::last_write_time(elsewhere.file()), written);
  EXPECT_TRUE(elsewhere.load(now, kScreen, kScreen));

  // A link in the picture's place is not followed either.
  std::filesystem::remove(store_->file().parent_path());
  std::filesystem::create_directories(store_->file().parent_path());
  std::filesystem::create_symlink(elsewhere.file(), store_->file());
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
}

}  // namespace
