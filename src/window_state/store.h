#pragma once
// The window-state cache and the operations on it: restore a window from its record, keep
// the record current while the window moves and resizes, capture it on a close request and
// write every record to the file.
//
// Threads and locks: every operation that reads or changes a window (restore, save and the
// tracking) runs on the UI thread, which each asserts, so no lock here is ever held while
// waiting for the UI thread to answer a window query. The restore guard is always taken
// before the cache lock. The move and resize tracking only tries the guard, so a restore's
// own moves and resizes are not recorded as the user's.
#include "shell/app.h"
#include "shell/window.h"
#include "support/error.h"
#include "window_state/flags.h"
#include "window_state/record.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

namespace window_state {

class Store {
 public:
  // `file` is the state file, or nullopt when its location is unknown. A file that cannot be
  // used (not a regular file, over the size limit, not a valid state file) is logged and read
  // as no records.
  void load(std::optional<std::filesystem::path> file);

  // Applies the window's record, stopping at the first failing window operation; without a
  // usable record, records the window's live state instead. Shows and focuses the window
  // when `Visible` is asked for and the record (or its absence) says it is shown.
  support::Result<> restore(wick::Window& window, StateFlags flags);
  // Every window's state as the file holds it, numbered in the order taken.
  struct Snapshot {
    std::uint64_t number = 0;
    std::string text;
  };
  // Captures every live window that has a record (UI thread) and renders the whole cache.
  support::Result<Snapshot> capture_all(const wick::App& app, StateFlags flags);
  // Writes a snapshot to the file, replacing the old file in one step; any thread, so the
  // UI thread never waits on the disk. A snapshot older than one written already is dropped.
  support::Result<> write(const Snapshot& snapshot);
  // Both, on the UI thread: at exit, where the state must be on disk before the process
  // gives up its single-instance name.
  support::Result<> save(const wick::App& app, StateFlags flags);

  // Adds the default record for `label` unless it has one.
  void ensure_record(std::string_view label);
  void on_resized(const wick::Window& window, wick::PhysicalSize size, StateFlags flags);
  void on_moved(const wick::Window& window, wick::PhysicalPosition position, StateFlags flags);
  void on_close_requested(const wick::Window& window, StateFlags flags);

  Cache snapshot() const;

 private:
  // True when no restore is running at this moment.
  bool no_restore_running();

  std::binary_semaphore restore_guard_{1};  // a semaphore: trying it from the restoring thread is defined
  mutable std::mutex lock_;                 // guards everything below
  Cache cache_;
  std::optional<std::filesystem::path> file_;
  std::uint64_t captured_ = 0;  // snapshots taken

  std::mutex write_lock_;  // one write at a time; never held by the UI thread's tracking
  std::uint64_t written_ = 0;
};

// Reads the live window into `state`, stopping at the first failing query with what was
// read so far kept. A maximized or minimized window keeps its last normal size and position,
// and a 0 x 0 size keeps the old one.
support::Result<> capture(const wick::Window& window, WindowState& state, StateFlags flags);

}  // namespace window_state
