#pragma once
// Reading a file the app keeps for itself (its preferences, the window state, its desktop
// entry). Such a file sits where the user, another program or a broken disk can put anything:
// a FIFO that never delivers, a link to /dev/zero, a directory, gigabytes of text. The reader
// never blocks on opening, takes only a regular file (a symbolic link to one is fine) and
// stops at a size far above any file the app writes, so start-up neither hangs nor runs out
// of memory whatever is there. A file that cannot be used is logged once, set aside (renamed
// with kRejectedSuffix, so the app's next write does not replace what it held) and the app
// goes on with its defaults.
#include "support/error.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace support {

inline constexpr std::size_t kBoundedFileLimit = std::size_t{1} << 20;  // 1 MiB

// The file's contents, or nothing when there is no file at `path`. Fails with "not a regular
// file", "larger than 1 MiB" or the operating system's text.
Result<std::optional<std::string>> read_bounded_file(const std::filesystem::path& path);

inline constexpr std::string_view kRejectedSuffix = ".rejected";

// Renames the refused file at `path` to <path>.rejected (replacing an earlier one) and logs
// "ignoring the <what> in <path>: <reason>; kept as <path>.rejected" as a warning, or why it
// could not be kept.
void set_aside(std::string_view what, const std::filesystem::path& path, std::string_view reason);

// What `parse` (text to Result<T>) makes of the file at `path`. Nothing when there is no
// file, and nothing after the file is set aside (set_aside) when it cannot be read within
// the limits or `parse` refuses it: the caller starts with its defaults.
template <class Parse>
auto parse_bounded_file(const std::filesystem::path& path, std::string_view what, Parse&& parse)
    -> std::optional<typename std::invoke_result_t<Parse&, std::string_view>::value_type> {
  auto text = read_bounded_file(path);
  if (!text) {
    set_aside(what, path, text.error().message);
    return std::nullopt;
  }
  if (!*text) return std::nullopt;
  auto parsed = parse(std::string_view(**text));
  if (!parsed) {
    set_aside(what, path, parsed.error().message);
    return std::nullopt;
  }
  return std::move(*parsed);
}

}  // namespace support
