/*
 * Keeps type-erased objects under random ids, each with the type it was added as. The templates in
 * the header restore the type after find has checked it, and one lock guards the map.
 */
#include "shell/resource_table.h"

#include "support/random.h"

#include <string>

namespace wick {

support::Error invalid_resource_id(std::uint32_t rid) {
  return {"The resource id " + std::to_string(rid) + " is invalid."};
}

std::uint32_t ResourceTable::add_entry(Entry entry) {
  std::lock_guard guard(lock_);
  std::uint32_t rid;
  // Draws again while the id is taken; the lock is held through the insertion, so the id stays
  // free.
  do rid = support::random::u32();
  while (entries_.contains(rid));
  entries_.emplace(rid, std::move(entry));
  return rid;
}

support::Result<std::shared_ptr<void>> ResourceTable::find(std::uint32_t rid, const std::type_info& kind, bool remove) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(rid);
  // A wrong kind fails like an unknown id and, even with `remove`, leaves the entry in place.
  if (it == entries_.end() || it->second.kind != std::type_index(kind))
    return std::unexpected(invalid_resource_id(rid));
  auto object = it->second.object;
  if (remove) entries_.erase(it);
  return object;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<void> closing;  // released after the lock: a resource's destructor may take time
  std::lock_guard guard(lock_);
  auto it = entries_.find(rid);
  if (it == entries_.end()) return false;
  closing = std::move(it->second.object);
  entries_.erase(it);
  return true;
}

void ResourceTable::clear() {
  // Declared before the guard, hence destroyed after it: the objects are released unlocked.
  std::map<std::uint32_t, Entry> closing;
  std::lock_guard guard(lock_);
  closing.swap(entries_);
}

}  // namespace wick
