/*
 * Builds the strings that a scheme handler's desktop entry consists of, and edits an existing
 * entry in place. Values are passed around unescaped at string level; new_entry_text escapes them
 * itself, while update_entry leaves that to whoever writes the section out.
 */
#include "deep_link/desktop_entry.h"

#include "support/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>

namespace deep_link {

std::string mime_type(std::string_view scheme) { return fmt::format("x-scheme-handler/{}", scheme); }

std::string entry_file_name(const std::filesystem::path& executable) {
  return fmt::format("{}-handler.desktop", support::valid_utf8(executable.filename().native()));
}

// For example, /opt/a$b/100% becomes "/opt/a\$b/100%%" %u, with the quotes included.
std::string exec_value(std::string_view launch_target) {
  std::string quoted;
  quoted.reserve(launch_target.size() + 8);
  for (const char c : launch_target) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return fmt::format("\"{}\" %u", quoted);
}

std::string new_entry_text(std::string_view name, std::string_view exec, std::string_view mime) {
  using support::ini::escape;
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={}\nTerminal=false\nMimeType={}\nNoDisplay=true\n",
      escape(name), escape(exec), escape(mime));
}

bool update_entry(support::ini::Section& entry, std::string_view mime, std::string_view exec) {
  bool changed = false;

  // Removed and appended again even when unchanged, which keeps the key order fixed. With b new
  // and a; present the value becomes b;a; and with no old value it is b; alone.
  const auto old_mimes = entry.remove("MimeType").value_or("");
  const bool listed = std::ranges::any_of(std::views::split(old_mimes, ';'), [&](const auto& part) {
    return std::string_view(part.begin(), part.end()) == mime;
  });
  if (listed) {
    entry.append("MimeType", old_mimes);
  } else {
    entry.append("MimeType", fmt::format("{};{}", mime, old_mimes));
    changed = true;
  }

  // A missing Exec compares unequal to any text, so it is added and counts as a change.
  const auto old_exec = entry.remove("Exec");
  if (old_exec == exec) {
    entry.append("Exec", *old_exec);
  } else {
    entry.append("Exec", std::string(exec));
    changed = true;
  }
  return changed;
}

}  // namespace deep_link
