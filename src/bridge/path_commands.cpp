#include "bridge/args.h"
#include "bridge/builtin_commands.h"

#include <string_view>

namespace wick::bridge {
namespace {

// A path cut at its separators, without empty and "." parts.
struct Parts {
  bool absolute = false;
  std::vector<std::string_view> names;
};

Parts split(std::string_view path) {
  Parts parts{path.starts_with('/'), {}};
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto name = path.substr(0, slash);
    if (!name.empty() && name != ".") parts.names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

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
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty() && names.back() != "..") {
      names.pop_back();
    } else if (!parts.absolute) {
      names.push_back(name);
    }
  }
  std::string out = join_names(parts.absolute, names);
  if (out.empty()) return ".";
  if (path.ends_with('/') && !out.ends_with('/')) out += '/';
  return out;
}

std::optional<std::string_view> file_name(std::string_view path) {
  const auto parts = split(path);
  if (parts.names.empty() || parts.names.back() == "..") return std::nullopt;
  return parts.names.back();
}

template <class F>
Command path_command(std::string name, F body) {
  return {std::move(name), false, [body](Request request, Reply reply) {
            support::Result<nlohmann::json> result = body(Args(request));
            if (!result) return reply.error(result.error().message);
            reply.ok(std::move(*result));
          }};
}

}  // namespace

std::vector<Command> path_commands() {
  return {
      path_command("normalize", [](const Args& args) -> support::Result<nlohmann::json> {
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        return normalize(*path);
      }),
      path_command("join", [](const Args& args) -> support::Result<nlohmann::json> {
        auto paths = args.required<std::vector<std::string>>("paths");
        if (!paths) return std::unexpected(paths.error());
        std::string joined;
        for (const auto& part : *paths) {
          if (part.empty()) continue;
          if (!joined.empty() && !joined.ends_with('/')) joined += '/';
          joined += part;
        }
        return normalize(joined);
      }),
      path_command("dirname", [](const Args& args) -> support::Result<nlohmann::json> {
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        const auto parts = split(*path);
        if (parts.names.empty()) return support::fail("path has no parent directory");
        return join_names(parts.absolute, std::span(parts.names).first(parts.names.size() - 1));
      }),
      path_command("basename", [](const Args& args) -> support::Result<nlohmann::json> {
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        auto ext = args.optional<std::string>("ext");
        if (!ext) return std::unexpected(ext.error());
        auto name = file_name(*path);
        if (!name) return support::fail("path has no file name");
        if (*ext && name->ends_with(**ext) && name->size() > (*ext)->size()) name->remove_suffix((*ext)->size());
        return std::string(*name);
      }),
      path_command("extname", [](const Args& args) -> support::Result<nlohmann::json> {
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        auto name = file_name(*path);
        const auto dot = name ? name->rfind('.') : std::string_view::npos;
        // A leading dot marks a hidden file, not an extension.
        if (dot == std::string_view::npos || dot == 0) return support::fail("path has no extension");
        return std::string(name->substr(dot + 1));
      }),
      path_command("is_absolute", [](const Args& args) -> support::Result<nlohmann::json> {
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        return path->starts_with('/');
      }),
  };
}

}  // namespace wick::bridge
