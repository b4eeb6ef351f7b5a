#include "shell/last_page_store.h"

#include "support/atomic_file.h"
#include "support/fd.h"
#include "support/mapped_bytes.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace wick {
namespace {

constexpr cairo_format_t kFormat = CAIRO_FORMAT_ARGB32;

// The picture's folder, opened without following a link in its place: a link there would
// have the pictures read from, and written to, wherever it points.
support::Fd open_folder(const std::filesystem::path& dir) {
  return support::Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether `header` tells of a picture no larger than `max_width` × `max_height` device pixels
// whose rows, laid out as cairo lays out its own, fill the rest of a file of `file_size` bytes
// exactly, at a size and scale that match.
bool describes_picture(const LastPageHeader& header, off_t file_size, int max_width, int max_height) {
  if (header.magic != LastPageHeader::kMagic || header.device_width == 0 || header.device_height == 0 ||
      std::int64_t{header.device_width} > max_width || std::int64_t{header.device_height} > max_height)
    return false;
  if (header.scale < 1 || std::uint64_t{header.width} * header.scale != header.device_width ||
      std::uint64_t{header.height} * header.scale != header.device_height)
    return false;
  if (std::int64_t{header.stride} != cairo_format_stride_for_width(kFormat, static_cast<int>(header.device_width)))
    return false;
  return file_size >= 0 && static_cast<std::uint64_t>(file_size) ==
                               sizeof(LastPageHeader) + std::uint64_t{header.stride} * header.device_height;
}

// Cairo's image over the rows of `mapped`, which it owns from then on: the mapping goes when
// the image does.
CairoSurfacePtr image_over(support::MappedBytes mapped, const LastPageHeader& header) {
  static const cairo_user_data_key_t kMapping{};
  auto owner = std::make_unique<support::MappedBytes>(std::move(mapped));
  // Cairo only reads an image drawn from, so the read-only mapping serves as its pixels.
  auto* rows = reinterpret_cast<unsigned char*>(const_cast<char*>(owner->bytes().data())) + sizeof(LastPageHeader);
  CairoSurfacePtr surface(cairo_image_surface_create_for_data(rows, kFormat, static_cast<int>(header.device_width),
                                                              static_cast<int>(header.device_height),
                                                              static_cast<int>(header.stride)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface.get(), &kMapping, owner.get(), [](void* data) {
        delete static_cast<support::MappedBytes*>(data);
      }) != CAIRO_STATUS_SUCCESS)
    return {};
  (void)owner.release();  // the surface's now
  cairo_surface_set_device_scale(surface.get(), header.scale, header.scale);
  return surface;
}

}  // namespace

LastPageStore::LastPageStore(const std::filesystem::path& folder, std::string_view label)
    : file_(folder / fmt::format("{}.pixels", label)), png_file_(folder / fmt::format("{}.png", label)) {}

LastPageStore LastPageStore::for_window(std::string_view app_identifier, std::string_view label) {
  return LastPageStore(std::filesystem::path(g_get_user_cache_dir()) / app_identifier / "last-page", label);
}

std::optional<LastPage> LastPageStore::load(std::chrono::system_clock::time_point now, int max_width,
                                            int max_height) const {
  const auto folder = open_folder(file_.parent_path());
  if (!folder) return std::nullopt;
  const support::Fd file(
      ::openat(folder.get(), file_.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  LastPageHeader header;
  if (::pread(file.get(), &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
      !describes_picture(header, status.st_size, max_width, max_height))
    return std::nullopt;
  // One from the future says the clock was changed since: its age is unknown. Compared in
  // seconds, as kept, so that no number in the file can overflow a finer clock.
  const auto taken_at = std::chrono::sys_seconds(std::chrono::seconds(header.taken_at));
  const auto now_seconds = std::chrono::floor<std::chrono::seconds>(now);
  if (taken_at > now_seconds || taken_at < now_seconds - kMaxAge) return std::nullopt;
  auto mapped = support::MappedBytes::map(file, static_cast<std::size_t>(status.st_size));
  if (!mapped) return std::nullopt;
  auto surface = image_over(std::move(*mapped), header);
  if (!surface) return std::nullopt;
  return LastPage{.pixels = std::move(surface),
                  .width = static_cast<int>(header.width),
                  .height = static_cast<int>(header.height),
                  .scale = static_cast<int>(header.scale),
                  .taken_at = taken_at};
}

namespace {

// Whether the file `name` in `folder` holds `rows` under a header like `header`, taken at most
// LastPageStore::kRenewAfter before it.
bool keeps_already(int folder, const std::filesystem::path& name, const LastPageHeader& header, std::string_view rows) {
  const support::Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  LastPageHeader kept;
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uint64_t>(status.st_size) != sizeof header + rows.size() ||
      ::pread(file.get(), &kept, sizeof kept, 0) != static_cast<ssize_t>(sizeof kept))
    return false;
  const auto renew_after = std::chrono::duration_cast<std::chrono::seconds>(LastPageStore::kRenewAfter).count();
  const auto age = header.taken_at - kept.taken_at;
  kept.taken_at = header.taken_at;
  if (std::memcmp(&kept, &header, sizeof header) != 0 || age < 0 || age >= renew_after) return false;
  const auto mapped = support::MappedBytes::map(file, static_cast<std::size_t>(status.st_size));
  return mapped && mapped->bytes().substr(sizeof header) == rows;
}

}  // namespace

support::Result<LastPageStore::Saved> LastPageStore::save(const LastPage& page) const {
  cairo_surface_t* surface = page.pixels.get();
  if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || cairo_image_surface_get_format(surface) != kFormat)
    return support::fail("the picture is not an ARGB32 image");
  cairo_surface_flush(surface);
  const int device_width = cairo_image_surface_get_width(surface);
  const int device_height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // A start maps the rows as they lie, and takes them only as cairo lays out an image of its own.
  if (stride != cairo_format_stride_for_width(kFormat, device_width))
    return support::fail(fmt::format("the picture's rows are {} bytes apart, not as cairo lays them out", stride));

  const auto dir = file_.parent_path();
  if (g_mkdir_with_parents(dir.parent_path().c_str(), 0700) != 0 ||
      (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST))
    return support::fail(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
  const auto folder = open_folder(dir);
  if (!folder) return support::fail(fmt::format("cannot open {}: {}", dir.string(), std::strerror(errno)));
  const LastPageHeader header{
      .device_width = static_cast<std::uint32_t>(device_width),
      .device_height = static_cast<std::uint32_t>(device_height),
      .stride = static_cast<std::uint32_t>(stride),
      .width = static_cast<std::uint32_t>(page.width),
      .height = static_cast<std::uint32_t>(page.height),
      .scale = static_cast<std::uint32_t>(page.scale),
      .taken_at = std::chrono::floor<std::chrono::seconds>(page.taken_at).time_since_epoch().count()};
  const std::string_view rows(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)),
                              static_cast<std::size_t>(stride) * static_cast<std::size_t>(device_height));
  if (keeps_already(folder.get(), file_.filename(), header, rows)) return Saved::unchanged;
  const std::array<std::string_view, 2> parts{std::string_view(reinterpret_cast<const char*>(&header), sizeof header),
                                              rows};
  if (auto written = support::write_file_atomically_in(folder.get(), file_, parts, 0600); !written)
    return support::error_of(written);
  // Nothing reads the picture in its earlier form any more.
  ::unlinkat(folder.get(), png_file_.filename().c_str(), 0);
  return Saved::written;
}

void LastPageStore::forget() const {
  if (const auto folder = open_folder(file_.parent_path())) ::unlinkat(folder.get(), file_.filename().c_str(), 0);
}

}  // namespace wick
