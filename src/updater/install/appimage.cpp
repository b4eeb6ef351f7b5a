#include "updater/install/appimage.h"

#include "support/mapped_bytes.h"
#include "updater/install/appimage_version.h"
#include "updater/install/file_io.h"
#include "updater/install/package_version.h"
#include "updater/install/temp_dir.h"
#include "updater/log.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace updater {
namespace {

constexpr std::string_view kTempPrefix = "vantle_current_app";

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

support::Result<struct stat> stat_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error(errno));
  return info;
}

// A new temporary directory on the same device as the target, from the first base
// directory that gives one.
support::Result<TempDir> temp_dir_beside(const std::filesystem::path& target, dev_t device) {
  for (const auto& base : temp_bases(target)) {
    auto dir = TempDir::create(base, kTempPrefix);
    if (!dir) return support::error_of(dir);
    auto info = stat_of(dir->path());
    if (!info) return support::error_of(info);
    if (info->st_dev == device) return dir;
  }
  return support::fail(std::string(kNoSameDeviceTempDir));
}

bool is_gzip(std::string_view package) { return package.starts_with("\x1F\x8B\x08"); }

// "AppImage" after the last dot of the file name, compared exactly.
bool names_an_appimage(std::string_view path) {
  const auto name = path.substr(path.find_last_of('/') + 1);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "AppImage";
}

// Makes the new file durable before it is renamed into place.
support::Result<void> finish_file(support::Fd& file, mode_t mode) {
  if (::fchmod(file.get(), mode) != 0) return std::unexpected(os_error(errno));
  if (::fsync(file.get()) != 0) return std::unexpected(os_error(errno));
  return file.close();
}

support::Result<void> write_entry(archive* reader, archive_entry* entry, const std::filesystem::path& out) {
  auto file = create_new_file(out, 0600);
  if (!file) return support::error_of(file);
  char buffer[64 * 1024];
  for (;;) {
    const auto n = archive_read_data(reader, buffer, sizeof buffer);
    if (n < 0) return support::fail(archive_error_string(reader));
    if (n == 0) break;
    if (auto written = write_all(file->get(), {buffer, static_cast<std::size_t>(n)}); !written) return written;
  }
  const timespec times[2] = {{0, UTIME_OMIT}, {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
  if (::futimens(file->get(), times) != 0) return std::unexpected(os_error(errno));
  return finish_file(*file, archive_entry_perm(entry) & 0777);
}

// Writes the archive's first AppImage to `out`. Entries whose path cannot be read are
// skipped; a damaged archive ends the search.
support::Result<void> extract_appimage(std::string_view package, const std::filesystem::path& out) {
  ArchivePtr reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK)
    return support::fail(std::string(kNoAppImageInArchive));
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) break;
    const char* path = archive_entry_pathname(entry);
    // Only a regular file can become the program: a directory, link or device entry of
    // that name would leave no runnable file at the target.
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG || !names_an_appimage(path)) continue;
    return write_entry(reader.get(), entry, out);
  }
  return support::fail(std::string(kNoAppImageInArchive));
}

support::Result<void> write_bare_appimage(std::string_view package, const std::filesystem::path& out, mode_t old_mode) {
  auto file = create_new_file(out, 0600);
  if (!file) return support::error_of(file);
  if (auto written = write_all(file->get(), package); !written) return written;
  return finish_file(*file, old_mode);
}

// An AppImage installs only as the version it was offered as. Content that is no AppImage
// at all installs as it is: it cannot be an older release.
support::Result<void> check_appimage_version(const std::filesystem::path& fresh, const Offer& offer) {
  support::Fd file(::open(fresh.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(os_error(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(os_error(errno));
  const auto mapped = support::MappedBytes::map(file, static_cast<std::size_t>(info.st_size));
  if (!mapped) return support::error_of(mapped);
  if (!is_appimage(mapped->bytes())) return {};
  const auto declared = appimage_version(mapped->bytes());
  if (!declared) return support::error_of(declared);
  return check_version(*declared, offer);
}

support::Result<void> rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace

support::Result<void> replace_appimage(std::string_view package, const std::filesystem::path& install_target,
                                       const Offer& offer) {
  const auto target_info = stat_of(install_target);
  if (!target_info) return support::error_of(target_info);
  auto dir = temp_dir_beside(install_target, target_info->st_dev);
  if (!dir) return support::error_of(dir);

  const auto old_mode = stat_of(install_target);
  if (!old_mode) return support::error_of(old_mode);

  const auto fresh = dir->path() / "new.AppImage";
  if (is_gzip(package)) {
    log().debug("extracting AppImage");
    if (auto extracted = extract_appimage(package, fresh); !extracted) return extracted;
  } else {
    log().debug("rewriting AppImage");
    if (auto written = write_bare_appimage(package, fresh, old_mode->st_mode & 07777); !written) return written;
  }
  if (auto declared = check_appimage_version(fresh, offer); !declared) {
    log().warn("update refused: {}", declared.error().message);
    return declared;
  }

  const auto backup = dir->path() / "current_app.AppImage";
  if (auto moved = rename_path(install_target, backup); !moved) return moved;
  if (auto placed = rename_path(fresh, install_target); !placed) {
    if (auto restored = rename_path(backup, install_target); !restored) {
      // The backup is the only copy of the working program left: never delete it.
      dir->keep();
      log().error("the previous AppImage could not be put back and is kept at {}", backup.string());
      return restored;
    }
    return placed;
  }
  return {};
}

}  // namespace updater
