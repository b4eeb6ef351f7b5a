#pragma once
// A downloaded package's bytes, held in a memory file rather than on the heap: the download
// writes each piece of the body into the file as it arrives, and the verified package is the
// file mapped read-only. A fresh heap buffer of a package's size costs a page fault and a
// cleared page for every page on first touch, which took longer than receiving the body over
// TLS; pages of a memory file that are written whole are neither cleared nor mapped.
// Nothing of it reaches a disk.
#include "support/error.h"
#include "support/fd.h"
#include "support/mapped_bytes.h"

namespace updater {

// An empty memory file for a package; closed when its descriptor goes.
support::Result<support::Fd> create_package_file();

// The verified package: the first bytes of its memory file, mapped.
using Package = support::MappedBytes;

}  // namespace updater
