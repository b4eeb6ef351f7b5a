#include "browsing/download_names.h"

#include "support/utf8.h"

#include <fmt/format.h>

#include <array>

namespace browsing {
namespace {

// Where the extension starts, "" when there is none; a leading dot is no extension.
std::size_t extension_start(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  // Compressed archives keep their inner extension: "backup (1).tar.gz".
  static constexpr std::array<std::string_view, 1> kInner = {".tar"};
  for (const auto inner : kInner)
    if (dot >= inner.size() + 1 && name.substr(dot - inner.size(), inner.size()) == inner) dot -= inner.size();
  return dot;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// Cuts `text` to at most `bytes`, never inside a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// Replaces separators and control characters, code point by code point (the text is valid
// UTF-8 here).
std::string replace_unsafe(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (c == '/' || c == '\\' || is_control(c))
      out += '_';
    else
      out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

std::string sanitize_download_name(std::string_view suggested) {
  std::string name = replace_unsafe(support::valid_utf8(suggested));
  const auto first = name.find_first_not_of(". ");
  name.erase(0, first == std::string::npos ? name.size() : first);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > kMaxDownloadNameBytes) {
    const std::string_view whole = name;
    auto extension = whole.substr(extension_start(whole));
    if (extension.size() > kMaxDownloadNameBytes / 4) extension = {};
    const auto stem =
        cut_utf8(whole.substr(0, whole.size() - extension.size()), kMaxDownloadNameBytes - extension.size());
    name = fmt::format("{}{}", stem, extension);
  }
  return name.empty() ? "download" : name;
}

std::string numbered_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const auto dot = extension_start(name);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

}  // namespace browsing
