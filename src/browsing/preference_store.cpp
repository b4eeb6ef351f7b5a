/*
 * Keeps the preferences in memory under one lock and saves them from a worker. A change queues a
 * write unless one is already queued, and the write takes its snapshot only when it runs, so
 * changes made in between go with it.
 */
#include "browsing/preference_store.h"

#include "support/atomic_file.h"
#include "support/bounded_file.h"
#include "support/log.h"

namespace browsing {
namespace {

// The file's preferences, or the defaults when there is no file or it cannot be used; each
// value or file refused is logged once.
Preferences read_preferences(const std::filesystem::path& path) {
  auto read = support::parse_bounded_file(path, "preferences", parse_preferences);
  if (!read) return {};
  for (const auto& reason : read->dropped)
    support::log::lib().warn("dropping a value from the preferences in {}: {}", path.string(), reason);
  return std::move(read->preferences);
}

}  // namespace

std::shared_ptr<PreferenceStore> PreferenceStore::open(std::optional<std::filesystem::path> path,
                                                       wick::WorkerPool& workers) {
  auto preferences = path ? read_preferences(*path) : Preferences{};
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<PreferenceStore>(new PreferenceStore(std::move(path), workers, std::move(preferences)));
}

Preferences PreferenceStore::get() const {
  std::lock_guard hold(lock_);
  return preferences_;
}

// `change` runs with the lock held, so it must not call get() or update() on this store: the mutex
// is not recursive.
void PreferenceStore::update(const std::function<void(Preferences&)>& change) {
  {
    std::lock_guard hold(lock_);
    change(preferences_);
    if (!path_ || write_queued_) return;
    write_queued_ = true;
  }
  workers_.submit([self = shared_from_this()] { self->write(); });
}

void PreferenceStore::write() {
  // Taken before the snapshot and held until the file is written; otherwise a slow worker could
  // put an older state over a newer one.
  std::lock_guard writing(write_lock_);
  std::string text;
  {
    std::lock_guard hold(lock_);
    // Cleared under the same lock as the snapshot: a change before this point is in the text, and
    // one after it queues another write.
    write_queued_ = false;
    text = render_preferences(preferences_);
  }
  std::error_code error;
  std::filesystem::create_directories(path_->parent_path(), error);
  if (auto written = support::write_file_atomically(*path_, text); !written) {
    support::log::lib().warn("could not save the preferences to {}: {}", path_->string(), written.error().message);
    return;
  }
  support::log::lib().debug("preferences saved to {}", path_->string());
}

}  // namespace browsing
