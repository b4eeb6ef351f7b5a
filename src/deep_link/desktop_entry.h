#pragma once
// The hidden desktop entry that makes this program the handler of a URL scheme: its file
// name, its content when new, and how an existing one is brought up to date.
#include "support/ini.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace deep_link {

// "x-scheme-handler/<scheme>", the scheme text unchanged.
std::string mime_type(std::string_view scheme);

// "<executable file name>-handler.desktop"; invalid UTF-8 in the name becomes U+FFFD.
std::string entry_file_name(const std::filesystem::path& executable);

// The Exec value that starts `launch_target` with the link: "\"<target>\" %u". Inside the
// quotes, '"', '`', '$' and '\' get a backslash and '%' is doubled, so no path can change
// the command the desktop runs; an ordinary path reads exactly as written. The file writer
// escapes the backslashes once more at string level, which desktop parsers undo first.
std::string exec_value(std::string_view launch_target);

// The seven-line entry written when there is no usable file.
std::string new_entry_text(std::string_view name, std::string_view exec, std::string_view mime);

// Makes the [Desktop Entry] section list `mime` and run `exec`. MimeType and Exec end up as
// the section's last keys, in that order. Returns whether anything changed (and the file
// therefore needs writing).
bool update_entry(support::ini::Section& entry, std::string_view mime, std::string_view exec);

}  // namespace deep_link
