/*
 * Gives a test its own new directory under the system's temporary directory, deletes it with
 * everything in it when the object goes, and reads and writes whole files as raw bytes.
 */
#pragma once
// A private directory for one test, removed afterwards, with small file helpers.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace updater_test {

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "updater_install_test_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and root_ is
    // taken from that string only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox() { std::filesystem::remove_all(root_); }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dir(const std::string& name) const {
    // Creating a directory that is already there is no error, so a name can be asked for
    // repeatedly.
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }

 private:
  std::filesystem::path root_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline bool is_empty_dir(const std::filesystem::path& path) { return std::filesystem::is_empty(path); }

}  // namespace updater_test
