#pragma once
// Update packages signed by the minisign command-line program at test time, and a pending
// update pointing at a package URL, as the check would hand it over.
#include "fixtures/loopback.h"
#include "support/base64.h"
#include "updater/check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace updater_commands_test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A key pair without a password; sign() gives the manifest's signature text for a package.
class SigningKey {
 public:
  SigningKey() {
    const auto command = "minisign -G -W -p " + pub().string() + " -s " + sec().string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -G failed");
  }
  // The updater settings' "pubkey": Base64 of the public key file.
  std::string public_key_text() const { return support::base64::encode(read_file(pub())); }

  std::string sign(const std::string& package) const {
    const auto file = dir_.path() / "package";
    write_file(file, package);
    const auto command = "minisign -S -s " + sec().string() + " -m " + file.string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("minisign -S failed");
    return support::base64::encode(read_file(file.string() + ".minisig"));
  }

 private:
  std::filesystem::path pub() const { return dir_.path() / "key.pub"; }
  std::filesystem::path sec() const { return dir_.path() / "key.sec"; }
  loopback::TempDir dir_;
};

inline updater::PendingUpdate pending_update(const std::string& package_url, const std::string& signature,
                                             const std::string& public_key_text) {
  updater::PendingUpdate update;
  update.current_version = "1.2.3";
  update.version = "2.0.0";
  update.download_url = *support::url::parse(package_url);
  update.signature = signature;
  update.settings.pubkey = public_key_text;
  return update;
}

// raw_https_server.py with `answers` (see that script).
class RawHttpsServer {
 public:
  explicit RawHttpsServer(const nlohmann::json& answers) {
    const auto& pki = loopback::use_test_pki();
    std::ofstream(dir_.path() / "answers.json") << answers.dump();
    child_.emplace(std::vector<std::string>{VANTLE_PYTHON, (loopback::fixtures_dir() / "raw_https_server.py").string(),
                                            "--cert", pki.cert("localhost").string(), "--key",
                                            pki.key("localhost").string(), "--script",
                                            (dir_.path() / "answers.json").string()});
    port_ = loopback::read_port(*child_);
  }
  std::string url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }

 private:
  loopback::TempDir dir_;
  std::optional<loopback::Child> child_;
  int port_ = 0;
};

}  // namespace updater_commands_test
