/*
 * Parses a digest header into the strongest checkable digest, and computes the matching digest of
 * a file. Both halves deal in raw bytes rather than hex or base64, so a caller passes the parsed
 * algorithm to the file half and compares the two strings directly. One table supplies the
 * accepted names and their order of strength.
 */
#include "browsing/content_digest.h"

#include "support/base64.h"
#include "support/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <system_error>
#include <vector>

namespace browsing {
namespace {

struct Algorithm {
  std::string_view key;
  GChecksumType type;
};
// Strongest first.
constexpr std::array<Algorithm, 2> kAlgorithms{{{"sha-512", G_CHECKSUM_SHA512}, {"sha-256", G_CHECKSUM_SHA256}}};

// Read at a time: large enough that a big file costs few calls.
constexpr std::size_t kReadSize = std::size_t{256} * 1024;

struct ChecksumFree {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};

std::size_t length_of(GChecksumType algorithm) {
  return static_cast<std::size_t>(g_checksum_type_get_length(algorithm));
}

// Blank text gives an empty view; the early return keeps `npos` out of the length arithmetic
// below.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The byte sequence of one member's value, `:base64:` with parameters after `;` ignored.
std::optional<std::string> byte_sequence(std::string_view value) {
  value = trim(value.substr(0, value.find(';')));
  if (value.size() < 2 || value.front() != ':' || value.back() != ':') return std::nullopt;
  auto bytes = support::base64::decode(value.substr(1, value.size() - 2));
  return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

}  // namespace

std::optional<ContentDigest> announced_digest(std::string_view header) {
  std::optional<ContentDigest> strongest;
  std::size_t rank = kAlgorithms.size();
  while (!header.empty()) {
    const auto comma = header.find(',');
    const auto member = trim(header.substr(0, comma));
    // The last member empties the header, which ends the loop; `npos + 1` would wrap to 0 and
    // parse the same text forever.
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    const auto equals = member.find('=');
    if (equals == std::string_view::npos) continue;
    // Only algorithms stronger than the one held are tried, so order in the header does not
    // matter. After sha-256 (index 1) `rank` is 1 and sha-512 can still replace it; after sha-512
    // `rank` is 0, so later members, repeats included, are skipped unchecked.
    for (std::size_t i = 0; i < rank; ++i) {
      if (member.substr(0, equals) != kAlgorithms[i].key) continue;
      auto value = byte_sequence(member.substr(equals + 1));
      // The decoded length must fit the algorithm: 64 bytes for sha-512, 32 for sha-256.
      if (!value || value->size() != length_of(kAlgorithms[i].type)) return std::nullopt;
      strongest = ContentDigest{kAlgorithms[i].type, std::move(*value)};
      rank = i;
    }
  }
  return strongest;
}

support::Result<std::string> digest_of_file(const std::filesystem::path& path, GChecksumType algorithm) {
  // A symbolic link as the last path component makes the open fail instead of being followed.
  support::Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return support::fail(std::system_category().message(errno));
  std::unique_ptr<GChecksum, ChecksumFree> checksum(g_checksum_new(algorithm));
  std::vector<guchar> buffer(kReadSize);
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return support::fail(std::system_category().message(errno));
    if (got == 0) break;
    g_checksum_update(checksum.get(), buffer.data(), got);
  }
  std::string digest(length_of(algorithm), '\0');
  // In: the room in the buffer; out: the bytes written.
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), reinterpret_cast<guint8*>(digest.data()), &length);
  return digest;
}

}  // namespace browsing
