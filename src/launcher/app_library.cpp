#include "launcher/app_library.h"

#include "launcher/app_entry.h"
#include "support/panic.h"
#include "support/xdg.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace launcher {
namespace {

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

// Found from the executable's resolved location, never from the environment or argv[0], so
// nothing a caller controls can choose the code this process runs.
std::filesystem::path library_path() {
  auto executable = support::xdg::executable_path();
  if (!executable) support::panic("cannot locate the running executable: " + executable.error().message);
  return executable->parent_path() / VANTLE_APP_LIBRARY;
}

}  // namespace

void run_application() {
  const auto path = library_path();
  // RTLD_NOW: an unresolved symbol fails here, as a start-up failure, not mid-run.
  const Library library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!library) support::panic(std::string("cannot load the application: ") + dlerror());
  auto* entry = reinterpret_cast<decltype(&vantle_desktop_main)>(dlsym(library.get(), kAppEntry));
  if (!entry) support::panic(std::string("cannot load the application: ") + dlerror());
  entry();
  std::unreachable();  // the entry ends the process itself
}

}  // namespace launcher
