#pragma once
// A library loaded at run time for a few entry points, once, and kept until the process ends:
// for what not every system has (the tray's indicator library) or what costs memory at every
// start while most runs never need it.
#include "support/error.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace support {

// Looks entry points up in one opened library.
class EntryPoints {
 public:
  explicit EntryPoints(void* library) : library_(library) {}
  // Sets `entry` to the library's `symbol`; false when the library has none.
  template <class F>
  bool bind(F*& entry, const char* symbol) const {
    entry = reinterpret_cast<F*>(find(symbol));
    return entry != nullptr;
  }

 private:
  void* find(const char* symbol) const;
  void* library_;
};

// Opens the first of `names` that has every entry point `bind` asks for: a library that does
// not open, or opens but lacks one, is let go and the next name tried. The one taken stays
// open until the process ends. Fails with what each name gave.
Result<> open_library(std::initializer_list<const char*> names, const std::function<bool(const EntryPoints&)>& bind);

// `Entries` (a struct of function pointers) filled from the first of `names` that has them
// all, loaded at the first call and kept: one load for each `Entries` type.
template <class Entries, class Bind>
const Result<Entries>& loaded_library(std::initializer_list<const char*> names, Bind bind) {
  static const Result<Entries> loaded = [&]() -> Result<Entries> {
    Entries entries{};
    if (auto opened = open_library(names, [&](const EntryPoints& library) { return bind(library, entries); }); !opened)
      return error_of(opened);
    return entries;
  }();
  return loaded;
}

}  // namespace support
