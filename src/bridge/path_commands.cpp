/*
 * Provides the page's path commands, which work on the text of paths with "/" as separator and do
 * not check that a path exists. Most of them cut the path with split and put it together again
 * with join_names, and those that may meet ".." parts finish with normalize. Only resolve and
 * resolve_directory start from something outside their arguments: the working directory and a base
 * directory.
 */
#include "bridge/base_directory.h"
#include "bridge/builtin_commands.h"

#include <string_view>
#include <system_error>

namespace wick::bridge {
namespace {

// A path cut at its separators, without empty and "." parts.
struct Parts {
  bool absolute = false;
  // Views into the path given to split, so that string must outlive the Parts.
  std::vector<std::string_view> names;
};

// "/a//./b/" gives absolute and the names a and b. The trailing separator leaves no trace here, so
// normalize looks for it in the path itself.
Parts split(std::string_view path) {
  Parts parts{path.starts_with('/'), {}};
  while (!path.empty()) {
    const auto slash = path.find('/');
    // Without a further separator, slash is npos and substr takes the whole rest, the last part.
    const auto name = path.substr(0, slash);
    if (!name.empty() && name != ".") parts.names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// An absolute path without names gives "/", a relative one an empty string.
std::string join_names(bool absolute, std::span<const std::string_view> names) {
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  return out;
}

// Lexical clean-up: repeated separators and "." parts go, ".." takes back one part (above
// the root of an absolute path there is nothing to take back); a trailing separator stays.
std::string normalize(std::string_view path) {
  const auto parts = split(path);
  std::vector<std::string_view> names;
  for (const auto name : parts.names) {
    // A ".." cannot take back another "..", so leading ones pile up in a relative path:
    // "a/../../b" becomes "../b". In an absolute path they are dropped, and "/../a" becomes "/a".
    const bool takes_back = name == ".." && !names.empty() && names.back() != "..";
    if (takes_back) {
      names.pop_back();
    } else if (name != ".." || !parts.absolute) {
      names.push_back(name);
    }
  }
  std::string out = join_names(parts.absolute, names);
  // A relative path whose parts cancel out, such as "a/..", and the empty path both mean the
  // current directory.
  if (out.empty()) return ".";
  if (path.ends_with('/') && !out.ends_with('/')) out += '/';
  return out;
}

// The last part, ignoring trailing separators: "a/b/" gives "b". There is none for "/", for an
// empty path or for one that ends in "..".
std::optional<std::string_view> file_name(std::string_view path) {
  const auto parts = split(path);
  if (parts.names.empty() || parts.names.back() == "..") return std::nullopt;
  return parts.names.back();
}

}  // namespace

std::vector<Command> path_commands(std::string app_identifier) {
  // String work (and a look at the environment): answered on the UI thread at once.
  auto command = [](std::string name, auto run) {
    return Command{std::move(name), Runs::on_ui_thread, std::move(run)};
  };
  // The unary plus turns a lambda without captures into a function pointer, so these commands
  // share one instantiation of `command`. The last command captures the identifier and so is
  // passed as a lambda.
  return {
      command(
          "normalize",
          +[](const Call& call) -> support::Result<Payload> {
            auto path = call.required<std::string>("path");
            if (!path) return support::error_of(path);
            return normalize(*path);
          }),
      command(
          "join",
          +[](const Call& call) -> support::Result<Payload> {
            auto paths = call.required<std::vector<std::string>>("paths");
            if (!paths) return support::error_of(paths);
            std::string joined;
            // A later part that begins with a separator does not start over, unlike in resolve:
            // "a", "" and "/b" give "a//b", which normalize turns into "a/b".
            for (const auto& part : *paths) {
              if (part.empty()) continue;
              if (!joined.empty() && !joined.ends_with('/')) joined += '/';
              joined += part;
            }
            return normalize(joined);
          }),
      command(
          "dirname",
          +[](const Call& call) -> support::Result<Payload> {
            auto path = call.required<std::string>("path");
            if (!path) return support::error_of(path);
            const auto parts = split(*path);
            if (parts.names.empty()) return support::fail("path has no parent directory");
            // "a/b/" gives "a" and "/a" gives "/", while "a" gives an empty string.
            return join_names(parts.absolute, std::span(parts.names).first(parts.names.size() - 1));
          }),
      command(
          "basename",
          +[](const Call& call) -> support::Result<Payload> {
            auto path = call.required<std::string>("path");
            if (!path) return support::error_of(path);
            auto ext = call.optional<std::string>("ext");
            if (!ext) return support::error_of(ext);
            auto name = file_name(*path);
            if (!name) return support::fail("path has no file name");
            // `ext` is compared as a plain suffix, dot included: "a.txt" with ".txt" gives "a". A
            // name equal to the suffix stays whole, so the result is never empty.
            if (*ext && name->ends_with(**ext) && name->size() > (*ext)->size()) name->remove_suffix((*ext)->size());
            return std::string(*name);
          }),
      command(
          "extname",
          +[](const Call& call) -> support::Result<Payload> {
            auto path = call.required<std::string>("path");
            if (!path) return support::error_of(path);
            auto name = file_name(*path);
            // A path without a file name is treated as one without a dot, so the name is only read
            // below when there is one. "a.tar.gz" gives "gz", and "a." an empty string.
            const auto dot = name ? name->rfind('.') : std::string_view::npos;
            // A leading dot marks a hidden file, not an extension.
            if (dot == std::string_view::npos || dot == 0) return support::fail("path has no extension");
            return std::string(name->substr(dot + 1));
          }),
      command(
          "is_absolute",
          +[](const Call& call) -> support::Result<Payload> {
            auto path = call.required<std::string>("path");
            if (!path) return support::error_of(path);
            return path->starts_with('/');
          }),
      // From the working directory through each part in turn, an absolute part starting over.
      command(
          "resolve",
          +[](const Call& call) -> support::Result<Payload> {
            auto paths = call.required<std::vector<std::string>>("paths");
            if (!paths) return support::error_of(paths);
            std::error_code error;
            std::string resolved = std::filesystem::current_path(error).string();
            if (error) return support::fail(error.message());
            // From "/home/u", the parts "a" and "../b" build "/home/u/a/../b", which normalizes to
            // "/home/u/b".
            for (const auto& part : *paths) {
              if (part.starts_with('/'))
                resolved = part;
              else if (!part.empty())
                resolved.append("/").append(part);
            }
            resolved = normalize(resolved);
            // normalize keeps a trailing separator, which a resolved path should not have, except
            // in the root "/".
            if (resolved.size() > 1 && resolved.ends_with('/')) resolved.pop_back();
            return resolved;
          }),
      // `path` is taken inside the directory, even where it begins with a separator.
      command("resolve_directory",
              [app_identifier = std::move(app_identifier)](const Call& call) -> support::Result<Payload> {
                auto directory = call.required<std::uint32_t>("directory");
                if (!directory) return support::error_of(directory);
                auto path = call.optional<std::string>("path");
                if (!path) return support::error_of(path);
                auto base = base_directory(*directory, app_identifier);
                if (!base) return support::error_of(base);
                // The added separator may double one that `path` begins with; normalize folds
                // them. Without a path the base is returned as it is.
                return *path ? normalize(base->string() + "/" + **path) : base->string();
              }),
  };
}

}  // namespace wick::bridge
