#include "shell/last_page_store.h"

#include "support/atomic_file.h"
#include "support/fd.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace wick {
namespace {

constexpr char kWidth[] = "tEXt::wick-width";
constexpr char kHeight[] = "tEXt::wick-height";
constexpr char kScale[] = "tEXt::wick-scale";
constexpr char kTakenAt[] = "tEXt::wick-taken-at";  // seconds since the epoch

std::optional<long long> number_option(GdkPixbuf* pixbuf, const char* key) {
  const char* text = gdk_pixbuf_get_option(pixbuf, key);
  if (text == nullptr) return std::nullopt;
  long long value = 0;
  const auto end = text + std::strlen(text);
  const auto [last, error] = std::from_chars(text, end, value);
  if (error != std::errc() || last != end) return std::nullopt;
  return value;
}

// The picture's folder, opened without following a link in its place: a link there would
// have the pictures read from, and written to, wherever it points.
support::Fd open_folder(const std::filesystem::path& dir) {
  return support::Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The width and height a PNG's header gives, before anything is decoded: the signature, then
// the IHDR chunk, whose data starts with the two sizes as big-endian 32-bit numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::array<unsigned char, 24>& head) {
  static constexpr unsigned char kStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  if (std::memcmp(head.data(), kStart, sizeof kStart) != 0) return std::nullopt;
  const auto number = [&](std::size_t at) {
    return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
           std::uint32_t{head[at + 3]};
  };
  return std::pair(number(16), number(20));
}

// The picture in `file`, decoded only when its header says it is no larger than `max_width`
// × `max_height`, reading no more than such a picture stored without compression would take.
support::GRef<GdkPixbuf> decode_bounded(int file, int max_width, int max_height) {
  std::array<unsigned char, 24> head{};
  if (::read(file, head.data(), head.size()) != static_cast<ssize_t>(head.size())) return {};
  const auto size = png_size(head);
  if (!size || size->first == 0 || size->second == 0 || size->first > static_cast<std::uint32_t>(max_width) ||
      size->second > static_cast<std::uint32_t>(max_height))
    return {};
  // Four bytes a pixel and one a row, with room for the chunks around them.
  const std::uint64_t limit = std::uint64_t{size->first} * size->second * 4 + size->second + (1u << 20);
  auto loader = support::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), head.data(), head.size(), nullptr)) return {};
  std::uint64_t read_so_far = head.size();
  std::array<unsigned char, std::size_t{64} * 1024> buffer{};
  for (;;) {
    const auto n = ::read(file, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) read_so_far += static_cast<std::uint64_t>(n);
    if (n < 0 || read_so_far > limit) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return {};
    }
    if (n == 0) break;
    if (!gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(n), nullptr)) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return {};
    }
  }
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr)) return {};
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return pixbuf != nullptr ? support::GRef<GdkPixbuf>::ref(pixbuf) : support::GRef<GdkPixbuf>{};
}

}  // namespace

LastPageStore LastPageStore::for_window(std::string_view app_identifier, std::string_view label) {
  return LastPageStore(std::filesystem::path(g_get_user_cache_dir()) / app_identifier / "last-page" /
                       fmt::format("{}.png", label));
}

std::optional<LastPage> LastPageStore::load(std::chrono::system_clock::time_point now, int max_width,
                                            int max_height) const {
  const auto folder = open_folder(file_.parent_path());
  if (!folder) return std::nullopt;
  const support::Fd file(
      ::openat(folder.get(), file_.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  auto pixbuf = decode_bounded(file.get(), max_width, max_height);
  if (!pixbuf) return std::nullopt;
  const auto width = number_option(pixbuf.get(), kWidth);
  const auto height = number_option(pixbuf.get(), kHeight);
  const auto scale = number_option(pixbuf.get(), kScale);
  const auto taken_at = number_option(pixbuf.get(), kTakenAt);
  if (!width || !height || !scale || !taken_at || *scale < 1) return std::nullopt;
  LastPage page{.pixels = std::move(pixbuf),
                .width = static_cast<int>(*width),
                .height = static_cast<int>(*height),
                .scale = static_cast<int>(*scale),
                .taken_at = std::chrono::system_clock::time_point(std::chrono::seconds(*taken_at))};
  // One from the future says the clock was changed since: its age is unknown.
  const auto age = now - page.taken_at;
  if (age < std::chrono::seconds(0) || age > kMaxAge) return std::nullopt;
  return page;
}

support::Result<> LastPageStore::save(const LastPage& page) const {
  const auto dir = file_.parent_path();
  if (g_mkdir_with_parents(dir.parent_path().c_str(), 0700) != 0 ||
      (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
    return support::fail(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
  const auto folder = open_folder(dir);
  if (!folder) return support::fail(fmt::format("cannot open {}: {}", dir.string(), std::strerror(errno)));
  const auto width = std::to_string(page.width);
  const auto height = std::to_string(page.height);
  const auto scale = std::to_string(page.scale);
  const auto taken_at =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(page.taken_at.time_since_epoch()).count());
  gchar* buffer = nullptr;
  gsize size = 0;
  support::GErrorPtr error;
  // The fastest compression: the picture is written at quiet moments and read at every start.
  if (!gdk_pixbuf_save_to_buffer(page.pixels.get(), &buffer, &size, "png", support::out(error), "compression", "1",
                                 kWidth, width.c_str(), kHeight, height.c_str(), kScale, scale.c_str(), kTakenAt,
                                 taken_at.c_str(), nullptr))
    return support::fail(fmt::format("cannot encode the picture: {}", error ? error->message : "unknown error"));
  const support::GChars owned(buffer);
  return support::write_file_atomically_in(folder.get(), file_, std::string_view(buffer, size), 0600);
}

void LastPageStore::forget() const {
  if (const auto folder = open_folder(file_.parent_path())) ::unlinkat(folder.get(), file_.filename().c_str(), 0);
}

}  // namespace wick
