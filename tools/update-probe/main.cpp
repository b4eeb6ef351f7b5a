// update-probe: runs one update check, built from the application's own updater code, and
// prints its outcome as one JSON line on standard output:
//   {"available":false}
//   {"available":true,"currentVersion":..,"version":..,"date":..,"body":..,"url":..,
//    "signature":..,"target":..,"rawJson":{..}}
//   {"error":"<the updater's error text>"}
// With --download the offered package is downloaded and verified against the public key,
// and the line gains "download": {"size": N, "verified": true}; with --install it is then
// installed the way the application would ("installed": true). Any failure is the error
// line.
// Exit status 0 for the first two, 1 for an error, 2 for a usage error.
// VANTLE_LOG=debug shows the check's log lines on standard error.
#include "context/context.h"
#include "support/http_client.h"
#include "support/log.h"
#include "support/package_kind.h"
#include "support/rfc3339.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/install/install.h"
#include "updater/install_target.h"
#include "updater/settings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Goes to standard output for --help, and to standard error after a usage problem.
constexpr const char* kUsage = R"(usage: update-probe [options] ENDPOINT [ENDPOINT...]

Runs one update check against the endpoints (tried in order) and prints the outcome as
one JSON line.

options:
  --target TARGET          replaces "linux" in {{target}} and the platform-key search
  --header NAME:VALUE      an extra request header (repeatable; a later name replaces)
  --timeout MS             limit on each request, in milliseconds
  --proxy URL              send every request through this proxy
  --allow-downgrades       offer any version that differs from the current one
  --current-version V      the version to compare with (default: this build's)
  --bundle-type KIND       deb, rpm, appimage, msi, nsis or unknown (default: the marker)
  --pubkey BASE64          the update public key (default: the compiled-in one)
  --download               download the offered package and verify its signature
  --install                download, verify and install it (implies --download)
  --kind KIND              how to install: deb, rpm or appimage (default: the bundle type)
  --install-target PATH    the AppImage to replace (default: APPIMAGE, else this program)
  --dangerous-insecure-transport-protocol
  --dangerous-accept-invalid-certs
  --dangerous-accept-invalid-hostnames
)";

// Leaves standard output empty, so a reader of the JSON line never mistakes the help text for an
// outcome. The caller must return the result from main to end the run with status 2.
int usage(std::string_view problem) {
  std::cerr << "update-probe: " << problem << "\n\n" << kUsage;
  return 2;
}

// Error text can carry bytes that are not valid UTF-8. The default dump would throw on them; the
// replace handler writes U+FFFD instead, and an indent of -1 keeps the object on one line.
int print_error(const std::string& message) {
  std::cout << nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
            << std::flush;
  return 1;
}

// Inverts package_kind_word by trying each listed kind, so the match is exact and case-sensitive.
// A kind missing from the list cannot be named on the command line. The word "unknown" gives a
// real kind, whereas an unrecognised word gives nullopt.
std::optional<support::PackageKind> kind_named(std::string_view word) {
  using K = support::PackageKind;
  for (const K kind : {K::deb, K::rpm, K::appimage, K::msi, K::nsis, K::unknown})
    if (support::package_kind_word(kind) == word) return kind;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  support::log::init_from_environment();
  const auto context = context::make_generated_context();
  // An empty object stands in for a missing section, so the lookup of "pubkey" below falls back to
  // its default instead of throwing.
  const auto compiled_section = context.config.plugin_section("updater").value_or(nlohmann::json::object());

  // Built in the shape read_settings takes. Only the public key comes from the compiled settings;
  // endpoints start empty and are filled from the command line alone.
  nlohmann::json section = {{"endpoints", nlohmann::json::array()},
                            {"pubkey", compiled_section.value("pubkey", std::string())}};
  updater::CheckOptions options;
  std::string current_version = context.config.version;
  support::PackageKind kind = support::installed_package_kind();
  bool download = false;
  bool install = false;
  // Stays empty unless --kind is given, and the fallback to the bundle type is made only at
  // installation. That way --kind and --bundle-type may come in either order.
  std::optional<support::PackageKind> install_kind;
  std::optional<std::filesystem::path> install_target;

  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Steps i onto the next argument, so it must be called once per option. It takes whatever
    // follows, even another option: "--target --download" sets the target to "--download". `arg`
    // still refers to the option itself afterwards, because args never changes.
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--download") {
      download = true;
    } else if (arg == "--install") {
      download = install = true;
    } else if (arg == "--allow-downgrades") {
      options.allow_downgrades = true;
    } else if (arg == "--dangerous-insecure-transport-protocol") {
      // The three dangerous switches are settings, not check options, so they go into the section
      // and pass through read_settings.
      section["dangerousInsecureTransportProtocol"] = true;
    } else if (arg == "--dangerous-accept-invalid-certs") {
      section["dangerousAcceptInvalidCerts"] = true;
    } else if (arg == "--dangerous-accept-invalid-hostnames") {
      section["dangerousAcceptInvalidHostnames"] = true;
    } else if (arg == "--target" || arg == "--header" || arg == "--timeout" || arg == "--proxy" ||
               arg == "--current-version" || arg == "--bundle-type" || arg == "--pubkey" || arg == "--kind" ||
               arg == "--install-target") {
      // Fetched once here for every option in the condition above; the branches below only
      // interpret it.
      const auto v = value();
      if (!v) return usage(arg + " needs a value");
      if (arg == "--target") {
        options.target = *v;
      } else if (arg == "--header") {
        const auto colon = v->find(':');
        if (colon == std::string::npos) return usage("--header takes NAME:VALUE");
        support::http::Header header{v->substr(0, colon), v->substr(colon + 1)};
        // Allows the usual "Name: value" spelling. Only leading blanks go; trailing ones stay in
        // the value.
        while (!header.value.empty() && (header.value.front() == ' ' || header.value.front() == '\t'))
          header.value.erase(0, 1);
        // A header that splits but has a bad name or value is reported as a JSON error with status
        // 1, not as a usage error.
        if (auto ok = support::http::check_header_name(header.name); !ok) return print_error(ok.error().message);
        if (auto ok = support::http::check_header_value(header.value); !ok) return print_error(ok.error().message);
        options.headers.push_back(std::move(header));
      } else if (arg == "--timeout") {
        std::uint64_t ms = 0;
        const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), ms);
        // from_chars stops at the first character that is not a digit, so the end must be checked
        // too: "100ms" parses as 100 with "ms" left over and is refused. An empty, negative or
        // overflowing number sets the error code.
        if (error != std::errc() || end != v->data() + v->size()) return usage("--timeout takes milliseconds");
        options.timeout = std::chrono::milliseconds(ms);
      } else if (arg == "--proxy") {
        auto proxy = support::url::parse(*v);
        if (!proxy) return print_error(proxy.error().message);
        options.proxy = std::move(*proxy);
      } else if (arg == "--current-version") {
        current_version = *v;
      } else if (arg == "--kind") {
        const auto named = kind_named(*v);
        // kind_named also accepts msi, nsis and unknown, which cannot be chosen as a way to
        // install here.
        if (!named || (*named != support::PackageKind::deb && *named != support::PackageKind::rpm &&
                       *named != support::PackageKind::appimage))
          return usage("--kind takes deb, rpm or appimage");
        install_kind = named;
      } else if (arg == "--install-target") {
        install_target = *v;
      } else if (arg == "--bundle-type") {
        const auto named = kind_named(*v);
        if (!named) return usage("--bundle-type takes deb, rpm, appimage, msi, nsis or unknown");
        kind = *named;
      } else {
        // The last branch stands for --pubkey without testing for it. An option added to the list
        // above needs its own branch before this one, or its value would replace the key.
        section["pubkey"] = *v;
      }
    } else if (arg.starts_with("--")) {
      return usage("unknown option " + arg);
    } else {
      // Anything else is an endpoint, kept in the order given, and may stand between options.
      section["endpoints"].push_back(arg);
    }
  }
  if (section["endpoints"].empty()) return usage("no endpoint given");

  auto settings = updater::read_settings(section);
  if (!settings) return print_error(settings.error().message);
  // Parsed only after the loop, so a malformed --current-version ends as a JSON error with status
  // 1.
  auto version = support::semver::parse(current_version);
  if (!version) return print_error("invalid current version: " + version.error().message);
  // The target here is the one found from the running process. --install-target does not affect
  // the check and is applied just before installing.
  const updater::Installation installation{
      .current_version = std::move(*version),
      .package_kind = kind,
      .install_target = updater::install_target(updater::read_process_facts()),
  };

  auto outcome = updater::check(*settings, installation, options);
  if (!outcome) return print_error(outcome.error().message);
  // The outcome has two layers: a failed check was handled above, and an empty optional inside a
  // successful one means there is no update.
  if (!*outcome) {
    std::cout << nlohmann::json{{"available", false}}.dump() << '\n' << std::flush;
    return 0;
  }
  auto& update = **outcome;
  // Stays JSON null when the update has no date, so the member is present either way.
  nlohmann::json date = nullptr;
  if (update.date) {
    auto rendered = support::rfc3339::format(*update.date);
    if (!rendered) return print_error("Failed to format date");
    date = *rendered;
  }
  nlohmann::json line = {
      {"available", true},
      {"currentVersion", update.current_version},
      {"version", update.version},
      {"date", date},
      {"body", update.body ? nlohmann::json(*update.body) : nlohmann::json(nullptr)},
      {"url", update.download_url.href()},
      {"signature", update.signature},
      {"target", update.target},
      {"rawJson", update.raw_manifest},
  };
  // The line is printed only after these steps, so a failed download or installation leaves just
  // the error line on standard output. "verified" is a plain true because a failed download has
  // already returned.
  if (download) {
    auto package = updater::download(update, {}, {});
    if (!package) return print_error(package.error().message);
    line["download"] = {{"size", package->bytes().size()}, {"verified", true}};
    if (install) {
      if (install_target) update.install_target = *install_target;
      // With "--bundle-type rpm --kind deb" the check runs as rpm and the installation as deb;
      // without --kind both use the bundle type.
      auto installed =
          updater::install(install_kind.value_or(kind), package->bytes(), update.install_target, update.offer);
      if (!installed) return print_error(installed.error().message);
      line["installed"] = true;
    }
  }
  // The body and the raw manifest come from the server's answer, hence the replace handler here as
  // well.
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
  return 0;
}
