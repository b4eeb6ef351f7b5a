#pragma once
// Spy openers: shell scripts in a private directory that is the whole PATH while the spies
// live. A spy records, once it runs, its arguments and where it runs: its parent, session,
// process group, terminal and the targets of its standard streams.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace opener_test {

struct SpyRecord {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t session = 0;
  pid_t process_group = 0;
  int terminal = 0;  // the device number of the controlling terminal; 0 for none
  std::string stdin_target, stdout_target, stderr_target;
  std::vector<std::string> args;
};

class SpyOpeners {
 public:
  SpyOpeners() {
    std::string pattern = (std::filesystem::temp_directory_path() / "opener-spies-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(root_ / "bin");
    std::filesystem::create_directory(root_ / "records");
    if (const char* path = std::getenv("PATH")) original_path_ = path;
    ::setenv("PATH", (root_ / "bin").c_str(), 1);
  }
  ~SpyOpeners() {
    ::setenv("PATH", original_path_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  SpyOpeners(const SpyOpeners&) = delete;
  SpyOpeners& operator=(const SpyOpeners&) = delete;

  enum class After { exit, linger };

  // A spy named `name` on the private PATH; a lingering one stays alive for a minute.
  void install(const std::string& name, After after = After::exit) {
    const auto record = root_ / "records" / name;
    const auto script = root_ / "bin" / name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "PATH='" << original_path_ << "'\n"
                          << "read -r pid comm state ppid pgrp sid tty rest < /proc/$$/stat\n"
                          << "in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1)\n"
                          << "err=$(readlink /proc/$$/fd/2)\n"
                          << "printf '%s\\0' \"$@\" > '" << record.string() << ".args'\n"
                          << "printf '%s\\n' $pid $ppid $sid $pgrp $tty \"$in\" \"$out\" \"$err\" \\\n"
                          << "  > '" << record.string() << ".tmp'\n"
                          << "mv '" << record.string() << ".tmp' '" << record.string() << "'\n"
                          << (after == After::linger ? "exec sleep 60\n" : "");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }

  // A file of that name on PATH that cannot be executed.
  void install_not_executable(const std::string& name) {
    std::ofstream(root_ / "bin" / name) << "#!/bin/sh\n";
    std::filesystem::permissions(root_ / "bin" / name, std::filesystem::perms::owner_read);
  }

  // Waits (10 s at most) for the spy to record its run.
  std::optional<SpyRecord> wait_for(const std::string& name) const {
    const auto record = root_ / "records" / name;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(record)) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SpyRecord spy;
    std::ifstream lines(record);
    lines >> spy.pid >> spy.parent >> spy.session >> spy.process_group >> spy.terminal >> std::ws;
    std::getline(lines, spy.stdin_target);
    std::getline(lines, spy.stdout_target);
    std::getline(lines, spy.stderr_target);
    std::ifstream args(record.string() + ".args", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(args), std::istreambuf_iterator<char>()};
    for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      spy.args.push_back(all.substr(start, end - start));
    return spy;
  }

  // The spies that have recorded a run so far.
  std::vector<std::string> recorded() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "records"))
      if (entry.path().extension().empty()) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path root_;
  std::string original_path_;
};

}  // namespace opener_test
