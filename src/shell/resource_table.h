#pragma once
// Core objects handed to a page by number. Each web view has a table; a page names an
// object by its resource id (an unpredictable u32) and a command looks it up by id and kind:
//
//   const auto rid = request.resources->add(std::make_shared<PendingUpdate>(...));
//   auto update = request.resources->get<PendingUpdate>(rid);  // fails for another kind
//
// Safe from any thread.
#include "support/error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace wick {

class ResourceTable {
 public:
  template <class T>
  std::uint32_t add(std::shared_ptr<T> resource) {
    return add_entry({std::type_index(typeid(T)), std::move(resource)});
  }

  // Fails with "The resource id {} is invalid." when the id is unknown or names another kind.
  template <class T>
  support::Result<std::shared_ptr<T>> get(std::uint32_t rid) {
    auto object = find(rid, typeid(T), false);
    if (!object) return support::error_of(object);
    return std::static_pointer_cast<T>(*object);
  }

  // Like get, and removes the entry.
  template <class T>
  support::Result<std::shared_ptr<T>> take(std::uint32_t rid) {
    auto object = find(rid, typeid(T), true);
    if (!object) return support::error_of(object);
    return std::static_pointer_cast<T>(*object);
  }

  // Removes the entry whatever its kind; false when there is none.
  bool close(std::uint32_t rid);
  void clear();

 private:
  struct Entry {
    std::type_index kind;
    std::shared_ptr<void> object;
  };
  std::uint32_t add_entry(Entry entry);
  support::Result<std::shared_ptr<void>> find(std::uint32_t rid, const std::type_info& kind, bool remove);

  std::mutex lock_;
  std::map<std::uint32_t, Entry> entries_;
};

support::Error invalid_resource_id(std::uint32_t rid);

}  // namespace wick
