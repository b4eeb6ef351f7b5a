/*
 * Runs the package installer as root through up to three routes, each tried only when the one
 * before did not succeed. A failed pkexec or a rejected password is not returned to the caller;
 * control moves on, and only errors from the sudo steps come back.
 */
#include "updater/install/elevation.h"

#include "support/process.h"
#include "support/utf8.h"
#include "updater/log.h"

#include <fmt/format.h>

#include <optional>

namespace updater {
namespace {

using support::process::Output;
using support::process::run;

constexpr std::string_view kPrompt = "Enter your password to install the update:";

// Nullopt means the dialog did not run or exited with a nonzero status. An empty string means it
// succeeded with nothing but blanks, which still counts as an answer.
std::optional<std::string> password_from(const std::string& program, const std::vector<std::string>& args) {
  auto asked = run(program, args, Output::capture);
  if (!asked || asked->exit_status != 0) return std::nullopt;
  std::string password = support::valid_utf8(asked->output);
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = password.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  // A non-blank character was just found, so this search cannot miss and wipe the whole text.
  password.erase(password.find_last_not_of(kBlanks) + 1);
  password.erase(0, first);
  return password;
}

std::optional<std::string> ask_password() {
  if (auto password =
          password_from("zenity", {"--password", "--title=Authentication Required", fmt::format("--text={}", kPrompt)}))
    return password;
  return password_from("kdialog", {"--password", std::string(kPrompt)});
}

}  // namespace

support::Result<void> run_installer_elevated(const std::string& installer, const std::string& flag,
                                             const std::filesystem::path& package) {
  const std::vector<std::string> command{installer, flag, package.string()};

  if (auto ran = run("pkexec", command); ran && ran->exit_status == 0) {
    log().debug("installed {:?} with pkexec", package.string());
    return {};
  }

  if (auto password = ask_password()) {
    std::vector<std::string> args{"-S"};
    args.insert(args.end(), command.begin(), command.end());
    // With -S, sudo reads the password from standard input up to a newline.
    password->push_back('\n');
    auto ran = support::process::run_with_input("sudo", args, *password);
    // Failing to run sudo at all ends here, as the terminal attempt needs the same program; a
    // nonzero exit falls through to it.
    if (!ran) return support::error_of(ran);
    if (ran->exit_status == 0) {
      log().debug("installed {:?} with GUI sudo", package.string());
      return {};
    }
  }

  auto ran = run("sudo", command);
  if (!ran) return support::error_of(ran);
  if (ran->exit_status != 0) return support::fail(std::string(kInstallFailed));
  log().debug("installed {:?} with sudo", package.string());
  return {};
}

}  // namespace updater
