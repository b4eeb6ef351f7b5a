#pragma once
// The preferences file in memory. Reads it once at start-up; each change is written back on
// the worker pool, replacing the file whole so that a crash leaves the old or the new one.
// Changes that come faster than the disk are folded into one write of the latest state.
#include "browsing/preferences.h"
#include "shell/worker_pool.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace browsing {

class PreferenceStore : public std::enable_shared_from_this<PreferenceStore> {
 public:
  // `path` nothing: no file is known (no home directory), so answers last one run.
  // A missing file reads as the defaults; an unusable one (not a regular file, over the size
  // or nesting limit, not a JSON map) is logged and then replaced, and a bad value in a good
  // one is logged and dropped on its own.
  static std::shared_ptr<PreferenceStore> open(std::optional<std::filesystem::path> path, wick::WorkerPool& workers);

  Preferences get() const;
  void update(const std::function<void(Preferences&)>& change);

 private:
  PreferenceStore(std::optional<std::filesystem::path> path, wick::WorkerPool& workers, Preferences preferences)
      : path_(std::move(path)), workers_(workers), preferences_(std::move(preferences)) {}
  void write();

  const std::optional<std::filesystem::path> path_;
  wick::WorkerPool& workers_;  // the app's, which finishes queued writes before it goes
  mutable std::mutex lock_;
  Preferences preferences_;
  bool write_queued_ = false;
  std::mutex write_lock_;  // one write at a time, each of a state no older than the last
};

}  // namespace browsing
