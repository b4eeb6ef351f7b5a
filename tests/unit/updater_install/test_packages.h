/*
 * Builds packages as strings, without touching the disk. ArchiveWriter wraps libarchive and
 * collects its output in memory; a Debian package takes three of them, two tar archives that
 * become members of an outer ar archive. The RPM is put together by hand from big-endian numbers.
 * Failures reported by libarchive while opening or adding are thrown as std::runtime_error.
 */
#pragma once
// Small Debian and RPM packages made in memory, declaring a chosen version: the parts the
// updater reads of them and nothing more (no files to install).
#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace updater_test {

enum class Compression { none, gzip, xz, zstd };

namespace detail {

struct WriteArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

class ArchiveWriter {
 public:
  // The format and the filter have to be chosen before the archive is opened, which the last step
  // here does.
  explicit ArchiveWriter(bool ar, Compression compression = Compression::none) : a_(archive_write_new()) {
    if (ar)
      archive_write_set_format_ar_svr4(a_.get());
    else
      archive_write_set_format_ustar(a_.get());
    switch (compression) {
      case Compression::none:
        break;
      case Compression::gzip:
        archive_write_add_filter_gzip(a_.get());
        break;
      case Compression::xz:
        archive_write_add_filter_xz(a_.get());
        break;
      case Compression::zstd:
        archive_write_add_filter_zstd(a_.get());
        break;
    }
    // A last block size of 1 turns off the padding of the output to a full block.
    archive_write_set_bytes_in_last_block(a_.get(), 1);
    // libarchive keeps the address of out_ and writes through it until the archive is closed, so
    // the writer must stay where it is in the meantime.
    if (archive_write_open(a_.get(), &out_, nullptr, &ArchiveWriter::write, nullptr) != ARCHIVE_OK)
      throw std::runtime_error(archive_error_string(a_.get()));
  }

  ArchiveWriter& add(const std::string& path, std::string_view data) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), path.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The header goes out before the data, so the size has to be known and set first.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    // A short write counts as a failure too, since the entry would then hold less than its header
    // says.
    if (archive_write_header(a_.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(a_.get(), data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
      throw std::runtime_error(archive_error_string(a_.get()));
    return *this;
  }

  // Call it once, at the end: closing flushes the filter and writes the archive's end, so out_ is
  // complete only then, and it is moved out.
  std::string finish() {
    archive_write_close(a_.get());
    return std::move(out_);
  }

 private:
  static la_ssize_t write(archive*, void* out, const void* data, size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  }

  std::unique_ptr<archive, WriteArchiveFree> a_;
  std::string out_;
};

// Each cast keeps the low eight bits: 1001 is 0x3E9 and gives the bytes 00 00 03 E9.
inline std::string big_endian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

}  // namespace detail

inline const char* control_member_name(Compression compression) {
  switch (compression) {
    case Compression::none:
      return "control.tar";
    case Compression::gzip:
      return "control.tar.gz";
    case Compression::xz:
      return "control.tar.xz";
    case Compression::zstd:
      return "control.tar.zst";
  }
  return "";
}

// A .deb whose control file is `control` (a whole control file, for odd cases).
inline std::string deb_with_control(std::string_view control, Compression compression = Compression::gzip) {
  const auto control_tar = detail::ArchiveWriter(false, compression).add("./control", control).finish();
  // An archive without entries: the package has no files to install.
  const auto data_tar = detail::ArchiveWriter(false, Compression::gzip).finish();
  // A Debian package is an ar archive with its members in this order, and the suffix of the
  // control member has to agree with its compression.
  return detail::ArchiveWriter(true)
      .add("debian-binary", "2.0\n")
      .add(control_member_name(compression), control_tar)
      .add("data.tar.gz", data_tar)
      .finish();
}

inline std::string deb_declaring(std::string_view version, Compression compression = Compression::gzip) {
  return deb_with_control(
      "Package: vantle-test\nVersion: " + std::string(version) + "\nArchitecture: all\nDescription: a test package\n",
      compression);
}

// An .rpm: the lead, an empty signature header, and a main header with the version tag.
inline std::string rpm_declaring(std::string_view version) {
  using detail::big_endian32;
  // 4 + 92 = 96 bytes, the fixed size of the lead.
  std::string rpm = "\xED\xAB\xEE\xDB" + std::string(92, '\0');
  const std::string magic = std::string("\x8E\xAD\xE8\x01", 4) + std::string(4, '\0');
  // No index entries and no data: the signature header is 16 bytes, so the main header starts at
  // 96 + 16 = 112, a multiple of 8, and no padding is needed.
  rpm += magic + big_endian32(0) + big_endian32(0);
  // The closing zero byte is part of the stored string and is counted: "9.9.9" takes 6 bytes.
  const std::string store = std::string(version) + '\0';
  rpm += magic + big_endian32(1) + big_endian32(static_cast<std::uint32_t>(store.size()));
  // The single index entry: tag, type, offset of the value in the store, and number of values.
  rpm += big_endian32(1001) + big_endian32(6) + big_endian32(0) + big_endian32(1);
  return rpm + store;
}

}  // namespace updater_test
