/*
 * Reads the version a deb or rpm package declares and decides whether it may be installed for a
 * given offer. A deb is opened as an archive within an archive to reach its control file, while an
 * rpm's headers are walked by hand. Either way the text ends up in check_version, which also
 * serves callers that got their version text elsewhere. A package whose version cannot be found is
 * refused.
 */
#include "updater/install/package_version.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

namespace updater {
namespace {

// A control archive and its control file are a few KiB; these bounds only keep a hostile
// package from making the reader hold much of it twice.
constexpr std::size_t kMostControlArchive = 4 << 20;
constexpr std::size_t kMostControlFile = 256 << 10;

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ArchiveReadFree>;

// The data of the first entry whose path `wanted` accepts, at most `limit` bytes; nullopt
// when there is none or the archive cannot be read that far.
template <class Wanted>
std::optional<std::string> entry_data(ReadArchive reader, std::string_view bytes, Wanted wanted, std::size_t limit) {
  // The reader works on the caller's memory without copying it, so `bytes` must stay alive until
  // this function returns.
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return std::nullopt;
  archive_entry* entry = nullptr;
  // Any status but ARCHIVE_OK ends the search, warnings included.
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || !wanted(std::string_view(path))) continue;
    std::string data;
    char block[16 << 10];
    for (la_ssize_t got; (got = archive_read_data(reader.get(), block, sizeof block)) != 0;) {
      // The sign is tested first, since a negative count cast to size_t would become huge. Data of
      // exactly `limit` bytes is accepted; one byte more gives nullopt, not a shortened text.
      if (got < 0 || data.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
      data.append(block, static_cast<std::size_t>(got));
    }
    return data;
  }
  return std::nullopt;
}

std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool same_field_name(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, so the result does not depend on the locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// The "Version" field of a control file's first paragraph.
std::optional<std::string> control_field_version(std::string_view control) {
  for (std::size_t start = 0; start < control.size();) {
    auto end = control.find('\n', start);
    // The last line may lack a newline; `start` then moves past the end and the loop stops.
    if (end == std::string_view::npos) end = control.size();
    const auto line = control.substr(start, end - start);
    start = end + 1;
    if (trim_blanks(line).empty()) break;  // the end of the paragraph
    const auto colon = line.find(':');
    // A line that starts with a blank continues the field above it, so " Version: 9" inside a
    // description is not taken for the field. The line is not empty here, which front() relies on.
    if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') continue;
    // For example, "version:\t1.2.0 \r" yields "1.2.0".
    if (same_field_name(line.substr(0, colon), "Version")) return std::string(trim_blanks(line.substr(colon + 1)));
  }
  return std::nullopt;
}

support::Result<std::string> deb_version(std::string_view package) {
  ReadArchive outer(archive_read_new());
  archive_read_support_format_ar(outer.get());
  // Matched by prefix because the member's suffix varies with its compression, as in
  // control.tar.gz or control.tar.xz. The inner reader accepts all filters for the same reason.
  auto control_archive = entry_data(
      std::move(outer), package, [](std::string_view path) { return path.starts_with("control.tar"); },
      kMostControlArchive);
  if (!control_archive) return support::fail(std::string(kNoVersion));

  ReadArchive inner(archive_read_new());
  archive_read_support_filter_all(inner.get());
  archive_read_support_format_tar(inner.get());
  auto control = entry_data(
      std::move(inner), *control_archive,
      [](std::string_view path) { return path == "./control" || path == "control"; }, kMostControlFile);
  if (!control) return support::fail(std::string(kNoVersion));
  auto version = control_field_version(*control);
  if (!version || version->empty()) return support::fail(std::string(kNoVersion));
  return *version;
}

// An RPM file: a 96-byte lead, the signature header padded to a multiple of 8 bytes, then
// the main header. A header: 8 bytes of magic and reserved space, the number of index
// entries and the size of the data store (32-bit big-endian each), 16 bytes per entry (tag,
// type, offset into the store, count), then the store.
constexpr std::size_t kRpmLead = 96;
constexpr std::string_view kRpmHeaderMagic = "\x8E\xAD\xE8\x01";
constexpr std::uint32_t kRpmTagVersion = 1001;
constexpr std::uint32_t kRpmTypeString = 6;

// The caller must make sure that four bytes exist at `at`. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended into the higher bits; 00 00 03 E9 gives 1001.
std::uint32_t big_endian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Both views point into the package bytes, so a header must not outlive them.
struct RpmHeader {
  std::string_view index;
  std::string_view store;
  std::size_t end = 0;  // offset just past the store
};

std::optional<RpmHeader> rpm_header_at(std::string_view package, std::size_t at) {
  constexpr std::size_t kIntro = 16;
  if (package.size() < at || package.size() - at < kIntro || package.substr(at, 4) != kRpmHeaderMagic)
    return std::nullopt;
  // Counted in 64 bits, so even the largest 32-bit values cannot wrap the sum. With 2 entries and
  // a 40-byte store the size is 16 + 32 + 40 = 88, and `end` is `at` + 88.
  const std::uint64_t entries = big_endian32(package, at + 8);
  const std::uint64_t store_size = big_endian32(package, at + 12);
  const std::uint64_t size = kIntro + entries * 16 + store_size;
  if (size > package.size() - at) return std::nullopt;
  return RpmHeader{package.substr(at + kIntro, entries * 16), package.substr(at + kIntro + entries * 16, store_size),
                   at + size};
}

support::Result<std::string> rpm_version(std::string_view package) {
  const auto signature = rpm_header_at(package, kRpmLead);
  if (!signature) return support::fail(std::string(kNoVersion));
  // Rounds up to the next multiple of 8: an end of 1001 becomes 1008, while 1000 stays. Rounding
  // the file offset works because the 96-byte lead is itself a multiple of 8.
  const auto main = rpm_header_at(package, (signature->end + 7) / 8 * 8);
  if (!main) return support::fail(std::string(kNoVersion));
  // The index length is a multiple of 16, so the three reads per entry stay inside it.
  for (std::size_t at = 0; at < main->index.size(); at += 16) {
    if (big_endian32(main->index, at) != kRpmTagVersion || big_endian32(main->index, at + 4) != kRpmTypeString)
      continue;
    const std::size_t offset = big_endian32(main->index, at + 8);
    // The offset comes from the package, so it is checked against the store, and the string must
    // end with a NUL within it. An empty string counts as no version.
    const auto end = offset < main->store.size() ? main->store.find('\0', offset) : std::string_view::npos;
    if (end == std::string_view::npos || end == offset) break;
    return std::string(main->store.substr(offset, end - offset));
  }
  return support::fail(std::string(kNoVersion));
}

}  // namespace

// Any kind other than deb is read as RPM, so callers must sort out other kinds first.
support::Result<std::string> declared_version(PackageKind kind, std::string_view package) {
  return kind == PackageKind::deb ? deb_version(package) : rpm_version(package);
}

support::Result<support::semver::Version> semver_of_package_version(std::string_view text) {
  std::string semver(text);
  // Debian and RPM versions mark a pre-release with a tilde where semver has a hyphen:
  // "2.0.0~beta.1" becomes "2.0.0-beta.1". Only the first tilde is replaced.
  if (const auto tilde = semver.find('~'); tilde != std::string::npos) semver[tilde] = '-';
  return support::semver::parse(semver);
}

support::Result<void> check_version(std::string_view declared, const Offer& offer) {
  const auto offered = offer.version.to_string();
  auto version = semver_of_package_version(declared);
  // Text that does not parse is refused as a mismatch too. Past this point the declared version
  // equals the offered one, so the checks below need only the offer.
  if (!version || *version != offer.version)
    return support::fail(fmt::format("the package is version {}, not the offered {}", declared, offered));
  // With 1.4.0 running, an offered 1.4.0 is refused in both modes, 1.5.0 passes in both, and 1.3.0
  // passes only when downgrades are allowed.
  if (offer.allow_downgrades && offer.version == offer.running)
    return support::fail(fmt::format("version {} is the one running", offered));
  if (!offer.allow_downgrades && offer.version <= offer.running)
    return support::fail(
        fmt::format("version {} is not newer than the running {}", offered, offer.running.to_string()));
  return {};
}

support::Result<void> check_declared_version(PackageKind kind, std::string_view package, const Offer& offer) {
  auto text = declared_version(kind, package);
  if (!text) return support::error_of(text);
  return check_version(*text, offer);
}

}  // namespace updater
