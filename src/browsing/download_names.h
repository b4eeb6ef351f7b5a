#pragma once
// The names downloads are saved under. A page or a server suggests the name, so it is made
// into one plain file name before it touches the file system.
#include <cstddef>
#include <string>
#include <string_view>

namespace browsing {

// The longest name a download gets, in bytes, before numbering and the partial suffix:
// both still fit in the file system's 255.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// One plain file name from what was suggested: valid UTF-8, no path separators or control
// characters (each becomes "_"), no leading dots or spaces (never hidden, never "." or
// ".."), no trailing spaces, at most kMaxDownloadNameBytes with the extension kept. An
// empty result becomes "download".
std::string sanitize_download_name(std::string_view suggested);

// The n-th name to try for a sanitised name: itself for 0, then "report (1).pdf",
// "report (2).pdf", ... (".tar.gz" and the like stay together).
std::string numbered_name(std::string_view name, unsigned n);

}  // namespace browsing
