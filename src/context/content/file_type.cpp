/*
 * Labels a block of bytes with a MIME type by trying three tests in a fixed order: the binary
 * signature table, then HTML tags, then an XML declaration. The first test to succeed decides, so
 * markup is considered only when no signature fits. Nothing here keeps state between calls, and
 * the returned names are views of string literals, so they stay valid after the input is gone.
 */
#include "context/content/file_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

namespace context {
namespace {

struct Signature {
  std::size_t offset;
  // Written as an sv literal so that embedded NUL bytes count towards its length; the icon magic
  // is four bytes, not zero.
  std::string_view magic;
  std::string_view type;
  std::string_view container = {};  // must also open the file, e.g. "RIFF"

  // The size test has to come first, because substr throws when the offset lies past the end. WEBP
  // at offset 8 therefore needs at least 12 bytes. An empty container passes for any input.
  bool matches(std::string_view bytes) const {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic &&
           bytes.starts_with(container);
  }
};

using namespace std::string_view_literals;

// Binary formats, checked in order; the first whose magic bytes appear at their offset wins.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp", "RIFF"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xfd"
              "7zXZ\x00"sv,
              "application/x-xz"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{0,
              "\x7f"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{8, "WAVE"sv, "audio/x-wav", "RIFF"},
    // ISO media files name their brand after "ftyp"; the still-image brands come first.
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heic"},
    Signature{4, "ftypqt  "sv, "video/quicktime"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
};

// Leading tags that mark an HTML document. Each must be followed by a space or ">",
// except the comment opener.
constexpr std::array kHtmlTags = {
    "<!doctype html"sv, "<html"sv, "<head"sv,  "<script"sv, "<iframe"sv, "<h1"sv,   "<div"sv, "<font"sv,
    "<table"sv,         "<a"sv,    "<style"sv, "<title"sv,  "<b"sv,      "<body"sv, "<br"sv,  "<p"sv,
};

// Only `text` is folded, so `prefix` must be given in lower case; an upper-case letter in it would
// never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           // The cast keeps bytes from 0x80 up from reaching tolower as negative values, which is
           // undefined behaviour.
           return p == std::tolower(static_cast<unsigned char>(t));
         });
}

bool is_html(std::string_view bytes) {
  const auto start = bytes.find_first_not_of(" \t\n\f\r");
  if (start == std::string_view::npos) return false;
  const auto text = bytes.substr(start);
  if (text.starts_with("<!--")) return true;
  // The byte after the tag must exist and end the name: "<br>" fails "<b" because "r" follows,
  // then matches "<br". Input that stops right after "<html" is not recognised.
  return std::ranges::any_of(kHtmlTags, [&](std::string_view tag) {
    return starts_with_ignoring_case(text, tag) && text.size() > tag.size() &&
           (text[tag.size()] == ' ' || text[tag.size()] == '>');
  });
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
  for (const auto& signature : kSignatures)
    if (signature.matches(bytes)) return signature.type;
  if (is_html(bytes)) return "text/html";
  // Unlike the HTML test, this skips no leading white space, so the declaration must begin at byte
  // 0.
  if (starts_with_ignoring_case(bytes, "<?xml")) return "text/xml";
  return std::nullopt;
}

}  // namespace context
