#include "shell/last_page_store.h"

#include "support/atomic_file.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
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

}  // namespace

LastPageStore LastPageStore::for_window(std::string_view app_identifier, std::string_view label) {
  return LastPageStore(std::filesystem::path(g_get_user_cache_dir()) / app_identifier / "last-page" /
                       fmt::format("{}.png", label));
}

std::optional<LastPage> LastPageStore::load(std::chrono::system_clock::time_point now) const {
  auto pixbuf = support::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(file_.c_str(), nullptr));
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
  return support::write_file_atomically(file_, std::string_view(buffer, size), 0600);
}

void LastPageStore::forget() const {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

}  // namespace wick
