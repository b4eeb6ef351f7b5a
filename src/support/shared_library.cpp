/*
 * Tries library names in order until one opens and satisfies the caller's binder, collecting the
 * reason each earlier name was turned down.
 */
#include "support/shared_library.h"

#include <dlfcn.h>

namespace support {

void* EntryPoints::find(const char* symbol) const { return dlsym(library_, symbol); }

Result<> open_library(std::initializer_list<const char*> names, const std::function<bool(const EntryPoints&)>& bind) {
  std::string tried;
  for (const char* name : names) {
    if (!tried.empty()) tried += "; ";
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      tried += reason != nullptr ? reason : name;
      continue;
    }
    // Returning without dlclose keeps the library mapped, so function pointers stored by `bind`
    // stay usable.
    if (bind(EntryPoints(library))) return {};
    dlclose(library);
    tried += std::string(name) + " lacks an entry point";
  }
  return fail(tried.empty() ? std::string("no library to load") : tried);
}

}  // namespace support
