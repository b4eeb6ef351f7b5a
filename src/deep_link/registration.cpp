/*
 * Makes this program a scheme's handler, undoes that, and asks who the handler is. The link
 * between the three is the entry file name, derived from the executable alone: registration writes
 * that file and names it as the default, and the other two look for the same name. Schemes
 * therefore share one entry file, whose MimeType list grows with each registration.
 */
#include "deep_link/registration.h"

#include "deep_link/desktop_entry.h"
#include "support/ini.h"
#include "support/log.h"
#include "support/process.h"
#include "support/utf8.h"
#include "support/xdg.h"

#include <cstdlib>
#include <system_error>

namespace deep_link {
namespace {

namespace fs = std::filesystem;
using support::Result;

// An AppImage is started through its image file, not the extracted executable.
std::string launch_target(const fs::path& executable) {
  const char* appimage = std::getenv("APPIMAGE");
  // An empty APPIMAGE counts as unset.
  return support::valid_utf8(appimage && *appimage ? std::string_view(appimage) : executable.native());
}

// Logs a run that failed and still returns its error, so callers only pass it on.
Result<support::process::Outcome> run_desktop_program(
    const std::string& program, const std::vector<std::string>& args,
    support::process::Output output = support::process::Output::inherit) {
  auto outcome = support::process::run(program, args, output);
  if (!outcome) support::log::lib().error("Failed to run OS command `{}`: {}", program, outcome.error().message);
  return outcome;
}

Result<> write_entry(const fs::path& path, const std::string& name, const std::string& exec, const std::string& mime) {
  auto existing = support::ini::read_file(path);
  // A missing, unreadable or malformed entry is replaced outright.
  if (!existing) return support::ini::write_text_file(path, new_entry_text(name, exec, mime));
  // A file without the section is someone else's: leave it alone.
  auto* entry = existing->section("Desktop Entry");
  // An entry that is already up to date is not rewritten and counts as success. An update leaves
  // Name as it was, so a changed product name does not reach an existing entry.
  if (!entry || !update_entry(*entry, mime, exec)) return {};
  return support::ini::write_file(path, *existing);
}

}  // namespace

// The steps are not rolled back: when a program fails to run, the entry written before it stays on
// disk.
Result<> register_scheme(const Launcher& launcher, std::string_view scheme) {
  if (!launcher.executable) return support::error_of(launcher.executable);
  const auto file_name = entry_file_name(*launcher.executable);
  const auto exec = exec_value(launch_target(*launcher.executable));

  auto data_home = support::xdg::data_home();
  if (!data_home) return support::error_of(data_home);
  const auto applications = *data_home / "applications";
  std::error_code error;
  // A directory that already exists is no error here; on a fresh account this creates the missing
  // parents too.
  fs::create_directories(applications, error);
  if (error) return support::fail(error.message());

  const auto mime = mime_type(scheme);
  const auto& name = launcher.product_name.empty() ? file_name : launcher.product_name;
  if (auto written = write_entry(applications / file_name, name, exec, mime); !written) return written;

  if (auto ran = run_desktop_program("update-desktop-database", {applications.native()}); !ran)
    return support::error_of(ran);
  // Comes after the entry is written, because the default refers to the entry by its bare file
  // name.
  if (auto ran = run_desktop_program("xdg-mime", {"default", file_name, mime}); !ran) return support::error_of(ran);
  return {};
}

Result<> unregister_scheme(const Launcher& launcher, std::string_view scheme) {
  auto config_home = support::xdg::config_home();
  if (!config_home) return support::error_of(config_home);
  const auto list_path = *config_home / "mimeapps.list";
  auto associations = support::ini::read_file(list_path);
  // A list that cannot be read ends the call before anything is written, so it is never replaced
  // by an empty one.
  if (!associations) return support::error_of(associations);

  if (!launcher.executable) return support::error_of(launcher.executable);
  const auto file_name = entry_file_name(*launcher.executable);
  const auto mime = mime_type(scheme);
  // The value must equal the file name exactly; a default naming another entry is kept.
  if (auto* defaults = associations->section("Default Applications"); defaults && defaults->get(mime) == file_name)
    defaults->remove(mime);
  return support::ini::write_file(list_path, *associations);
}

Result<bool> is_scheme_registered(const Launcher& launcher, std::string_view scheme) {
  if (!launcher.executable) return support::error_of(launcher.executable);
  const auto file_name = entry_file_name(*launcher.executable);
  auto query =
      run_desktop_program("xdg-mime", {"query", "default", mime_type(scheme)}, support::process::Output::capture);
  if (!query) return support::error_of(query);
  // Searched rather than compared, since xdg-mime ends its answer with a newline. With no default
  // set the output is empty and the result is false.
  return support::valid_utf8(query->output).find(file_name) != std::string::npos;
}

}  // namespace deep_link
