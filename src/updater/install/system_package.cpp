/*
 * Takes a Debian or RPM package from memory to the system's installer. install_system_package
 * checks the format and the declared version first, then stage writes the package to a file in a
 * temporary directory, and the installer is run on that file. The StagedPackage owns the
 * directory, so it has to stay alive until the installer has returned.
 */
#include "updater/install/system_package.h"

#include "updater/install/elevation.h"
#include "updater/install/file_io.h"
#include "updater/install/temp_dir.h"
#include "updater/log.h"

#include <fmt/format.h>

#include <optional>

namespace updater {
namespace {

struct Method {
  std::string_view word;       // in the temporary directory's and the package file's names
  std::string_view installer;  // with its install flag
  std::string_view flag;
};

Method method_for(PackageKind kind) {
  // Any kind other than deb is treated as rpm, so callers must pass one of these two. The views
  // point at string literals and stay valid after the call.
  return kind == PackageKind::deb ? Method{"deb", "dpkg", "-i"} : Method{"rpm", "rpm", "-U"};
}

// A temporary directory holding the package file, in the first base directory that works.
struct StagedPackage {
  TempDir dir;
  std::filesystem::path file;
};

std::optional<StagedPackage> stage(const Method& method, std::string_view package,
                                   const std::filesystem::path& install_target) {
  const auto prefix = fmt::format("vantle_{}_update", method.word);
  const auto file_name = fmt::format("package.{}", method.word);
  // A base fails when the directory cannot be created or the package cannot be written, for
  // example on a full disk. In the second case `dir` goes out of scope and removes its directory
  // before the next base is tried.
  for (const auto& base : temp_bases(install_target)) {
    auto dir = TempDir::create(base, prefix);
    if (!dir) continue;
    auto file = dir->path() / file_name;
    if (write_new_file(file, package)) return StagedPackage{std::move(*dir), std::move(file)};
  }
  return std::nullopt;
}

}  // namespace

bool looks_like(PackageKind kind, std::string_view package) {
  if (kind == PackageKind::deb) return package.size() >= 21 && package.starts_with("!<arch>\ndebian-binary");
  return package.size() >= 97 && package.starts_with("\xED\xAB\xEE\xDB");
}

support::Result<void> install_system_package(PackageKind kind, std::string_view package,
                                             const std::filesystem::path& install_target, const Offer& offer) {
  if (!looks_like(kind, package)) {
    if (kind == PackageKind::deb) log().warn("update is not a valid deb package");
    return support::fail(std::string(kInvalidPackage));
  }
  // Done before staging, so a refused package is not written to disk by this function. The error
  // goes back unchanged because its text is meant for the user.
  if (auto declared = check_declared_version(kind, package, offer); !declared) {
    log().warn("update refused: {}", declared.error().message);
    return declared;
  }
  const auto method = method_for(kind);
  const auto staged = stage(method, package, install_target);
  if (!staged) return support::fail(std::string(kNoTempDir));
  // The result is computed before `staged` is destroyed, so the package file exists for as long as
  // this call runs.
  return run_installer_elevated(std::string(method.installer), std::string(method.flag), staged->file);
}

}  // namespace updater
