// The kept picture of a window's last page: what comes back, when it is too old, which files
// are refused before their pixels are touched, and who may read it.
#include "shell/last_page_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using wick::LastPageHeader;
// Far above the 8 × 6 pixels of the test pictures, so the screen's size is not what makes a load
// fail where this is used.
constexpr int kScreen = 1000;  // device pixels each way
// Both colours are 0xAARRGGBB with full alpha. Cairo's ARGB32 is premultiplied, so only an opaque
// colour is stored with its channels unchanged and can be compared with the pixel read back.
constexpr std::uint32_t kRed = 0xffd02020;
constexpr std::uint32_t kGreen = 0xff20a040;

// Gives each test a fresh temporary directory with a store for the window "main" in it. The
// store's folder lies two levels further down and is not made here, so a test that puts something
// there first has to create it.
class LastPageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/last-page-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the pattern is a writable array and not a
    // pointer to a literal.
    dir_ = mkdtemp(pattern);
    store_.emplace(folder(), "main");
  }
  // remove_all deletes symbolic links themselves and does not go through them, so this also suits
  // the test that plants links.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path folder() const { return dir_ / "cache" / "last-page"; }

  // A view of 4 × 3 logical pixels at scale 2, all of `colour`.
  static wick::LastPage page_at(Clock::time_point taken_at, std::uint32_t colour = kRed,
                                cairo_format_t format = CAIRO_FORMAT_ARGB32) {
    // The surface is sized in device pixels, 4 · 2 by 3 · 2, while the width and height returned
    // below are logical. Change one and the other must follow.
    wick::CairoSurfacePtr pixels(cairo_image_surface_create(format, 8, 6));
    cairo_t* cr = cairo_create(pixels.get());
    // The shift binds tighter than the mask: for kRed, colour >> 16 & 0xff is 0xd0, that is 208 /
    // 255. The alpha byte is not used, as an rgb source is opaque.
    cairo_set_source_rgb(cr, (colour >> 16 & 0xff) / 255.0, (colour >> 8 & 0xff) / 255.0, (colour & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return {.pixels = std::move(pixels), .width = 4, .height = 3, .scale = 2, .taken_at = taken_at};
  }

  // ARGB32 pixels are 32-bit values in the machine's own byte order, so copying four bytes into an
  // integer gives a number to compare directly with kRed or kGreen.
  static std::uint32_t first_pixel(const wick::LastPage& page) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, cairo_image_surface_get_data(page.pixels.get()), sizeof pixel);
    return pixel;
  }

  std::string kept_bytes() const {
    std::ifstream in(store_->file(), std::ios::binary);
    // istreambuf_iterator reads raw characters; istream_iterator would skip bytes that look like
    // white space and spoil the picture.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void keep_bytes(const std::string& bytes) const {
    // Overwrites the existing file in place, so its permissions stay as they were and only the
    // content differs. The temporary stream closes at the end of the statement, before any load.
    std::ofstream(store_->file(), std::ios::binary | std::ios::trunc) << bytes;
  }

  std::filesystem::path dir_;
  std::optional<wick::LastPageStore> store_;
};

TEST_F(LastPageStoreTest, KeepsThePictureWithItsSizeScaleAndTimeOwnerOnly) {
  // Cut to whole seconds so that the equality check on taken_at does not depend on a finer time
  // surviving the file.
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(now)));
  const auto page = store_->load(now + 1h, kScreen, kScreen);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->fits(4, 3, 2));
  EXPECT_FALSE(page->fits(4, 3, 1));
  EXPECT_FALSE(page->fits(5, 3, 2));
  // Loaded an hour after it was taken, the picture must still report when it was taken, not when
  // it was read.
  EXPECT_EQ(page->taken_at, now);
  EXPECT_EQ(cairo_image_surface_get_format(page->pixels.get()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(cairo_image_surface_get_width(page->pixels.get()), 8);
  EXPECT_EQ(cairo_image_surface_get_height(page->pixels.get()), 6);
  double scale_x = 0, scale_y = 0;
  cairo_surface_get_device_scale(page->pixels.get(), &scale_x, &scale_y);
  EXPECT_EQ(scale_x, 2.0);
  EXPECT_EQ(scale_y, 2.0);
  EXPECT_EQ(first_pixel(*page), kRed);

  // A new picture replaces the file, not the one a loaded picture was mapped from.
  ASSERT_TRUE(store_->save(page_at(now, kGreen)));
  EXPECT_EQ(first_pixel(*page), kRed);
  EXPECT_EQ(first_pixel(*store_->load(now, kScreen, kScreen)), kGreen);

  struct stat file {
  }, directory{};
  ASSERT_EQ(stat(store_->file().c_str(), &file), 0);
  ASSERT_EQ(stat(store_->file().parent_path().c_str(), &directory), 0);
  // The mask drops the file type bits that st_mode also holds and leaves the permissions.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(directory.st_mode & 0777, 0700u);

  store_->forget();
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
}

TEST_F(LastPageStoreTest, OnlyAPictureTakenWithinTheLimitIsShown) {
  const auto taken = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(taken)));
  // The limit is inclusive: a picture exactly kMaxAge old is still shown, one second more and it
  // is not.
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

TEST_F(LastPageStoreTest, APictureLargerThanTheScreenIsNotShown) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  ASSERT_TRUE(store_->save(page_at(now)));  // 8 × 6 device pixels
  // An exact fit is allowed, and one pixel too few in either direction alone is enough to refuse.
  const struct {
    int width, height;
    bool shown;
  } cases[] = {{8, 6, true}, {7, 6, false}, {8, 5, false}, {0, 0, false}};
  for (const auto& c : cases)
    EXPECT_EQ(store_->load(now, c.width, c.height).has_value(), c.shown) << c.width << "x" << c.height;
}

// Each file is refused from its header and size alone, however large a screen there is.
TEST_F(LastPageStoreTest, AFileThatIsNotAKeptPictureIsNotShown) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  // Turns a change to the header into a change to the file's bytes. The header is copied out and
  // back because a string's buffer need not be aligned for it.
  const auto in_header = [](std::function<void(LastPageHeader&)> change) {
    return [change = std::move(change)](std::string& bytes) {
      LastPageHeader header;
      std::memcpy(&header, bytes.data(), sizeof header);
      change(header);
      std::memcpy(bytes.data(), &header, sizeof header);
    };
  };
  const struct {
    const char* what;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"not a picture", [](std::string& bytes) { bytes = "not a picture"; }},
      {"the header alone", [](std::string& bytes) { bytes.resize(sizeof(LastPageHeader)); }},
      {"a byte short", [](std::string& bytes) { bytes.pop_back(); }},
      {"a byte over", [](std::string& bytes) { bytes.push_back('\0'); }},
      {"another layout's version", in_header([](LastPageHeader& h) { h.magic.back() = 2; })},
      {"no width", in_header([](LastPageHeader& h) { h.device_width = h.width = 0; })},
      {"no scale", in_header([](LastPageHeader& h) { h.scale = 0; })},
      {"a size that is not the view's at its scale", in_header([](LastPageHeader& h) { h.width = 8; })},
      {"20000 × 20000 pixels, the rest missing", in_header([](LastPageHeader& h) {
         // These values agree with each other: 10000 at scale 2 is 20000, and a row is 20000 · 4
         // bytes. The screen passed below is larger still, so what gives the file away is its
         // length.
         h.device_width = h.device_height = 20000;
         h.width = h.height = 10000;
         h.stride = 20000 * 4;
       })},
      {"rows wider than cairo's, the file as long as they need",
       [&](std::string& bytes) {
         // A row of 8 pixels takes 32 bytes and now claims 36. Over 6 rows that is 24 bytes more,
         // which are appended so that the length agrees and only the stride is wrong.
         in_header([](LastPageHeader& h) { h.stride += 4; })(bytes);
         bytes.append(6 * 4, '\0');
       }},
  };
  for (const auto& c : cases) {
    // Saved anew for each case, so that a change is made to a good file and not on top of the
    // previous case's damage.
    ASSERT_TRUE(store_->save(page_at(now)));
    auto bytes = kept_bytes();
    c.change(bytes);
    keep_bytes(bytes);
    EXPECT_FALSE(store_->load(now, 1 << 30, 1 << 30)) << c.what;
  }
}

TEST_F(LastPageStoreTest, TheSamePictureIsWrittenAgainOnlyOnceADayHasPassed) {
  using Saved = wick::LastPageStore::Saved;
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  const auto renew = wick::LastPageStore::kRenewAfter;
  ASSERT_EQ(store_->save(page_at(now)), Saved::written);
  // The steps build on each other. Red is left alone until exactly kRenewAfter, so the kept time
  // stays at 0s and then jumps to renew. Green is written an hour later because the pixels differ.
  // The last step is two hours earlier than the kept picture: left unchanged, that picture would
  // lie in the future and be refused by load.
  const struct {
    Clock::duration since;
    std::uint32_t colour;
    Saved saved;
    Clock::duration kept_since;  // when the kept picture was taken, after it
  } steps[] = {{1h, kRed, Saved::unchanged, 0s},
               {renew - 1s, kRed, Saved::unchanged, 0s},
               {renew, kRed, Saved::written, renew},
               {renew + 1h, kGreen, Saved::written, renew + 1h},
               {renew - 1h, kGreen, Saved::written, renew - 1h}};  // the clock was turned back
  for (const auto& step : steps) {
    const auto saved = store_->save(page_at(now + step.since, step.colour));
    // An unchanged picture counts as success too; the value checked next tells the two apart.
    ASSERT_TRUE(saved) << step.since.count();
    EXPECT_EQ(*saved, step.saved) << step.since.count();
    // In the second step the kept picture is kRenewAfter - 1s old and must still load, so
    // kRenewAfter may not be raised well past kMaxAge.
    const auto kept = store_->load(now + step.since, kScreen, kScreen);
    ASSERT_TRUE(kept) << step.since.count();
    EXPECT_EQ(kept->taken_at, now + step.kept_since) << step.since.count();
    EXPECT_EQ(first_pixel(*kept), step.colour) << step.since.count();
  }
}

TEST_F(LastPageStoreTest, OnlyAnArgb32ImageIsKept) {
  // RGB24 also uses 32 bits per pixel, so size and stride look the same and only the format tells
  // it apart.
  EXPECT_FALSE(store_->save(page_at(Clock::now(), kRed, CAIRO_FORMAT_RGB24)));
  EXPECT_FALSE(std::filesystem::exists(store_->file()));
}

TEST_F(LastPageStoreTest, SavingRemovesThePictureKeptAsPng) {
  std::filesystem::create_directories(folder());
  // The content is not a real PNG: the file has to go because of its name and place.
  std::ofstream(folder() / "main.png") << "a picture kept by an earlier version";
  ASSERT_TRUE(store_->save(page_at(Clock::now())));
  EXPECT_FALSE(std::filesystem::exists(folder() / "main.png"));
  EXPECT_TRUE(std::filesystem::exists(store_->file()));
}

TEST_F(LastPageStoreTest, ALinkInTheFoldersPlaceIsNeitherReadNorWritten) {
  const auto now = std::chrono::floor<std::chrono::seconds>(Clock::now());
  // A kept picture elsewhere, and the folder made a link to it.
  wick::LastPageStore elsewhere(dir_ / "elsewhere" / "last-page", "main");
  ASSERT_TRUE(elsewhere.save(page_at(now)));
  // Only the parent is made, because the link itself must take the folder's place.
  std::filesystem::create_directories(dir_ / "cache");
  std::filesystem::create_directory_symlink(dir_ / "elsewhere" / "last-page", folder());
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
  const auto written = std::filesystem::last_write_time(elsewhere.file());
  EXPECT_FALSE(store_->save(page_at(now + 1h)));
  store_->forget();
  // Neither the save nor the forget above may reach through the link: the time shows that the file
  // was not rewritten, and the load after it that it was not deleted.
  EXPECT_EQ(std::filesystem::last_write_time(elsewhere.file()), written);
  EXPECT_TRUE(elsewhere.load(now, kScreen, kScreen));

  // A link in the picture's place is not followed either.
  std::filesystem::remove(folder());
  std::filesystem::create_directories(folder());
  std::filesystem::create_symlink(elsewhere.file(), store_->file());
  EXPECT_FALSE(store_->load(now, kScreen, kScreen));
}

}  // namespace
