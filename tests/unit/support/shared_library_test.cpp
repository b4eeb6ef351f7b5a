// Loading a library for its entry points: every name is tried until one has them all.
#include "support/shared_library.h"

#include <gtest/gtest.h>

namespace {

struct MathEntries {
  double (*cosine)(double) = nullptr;
};

bool bind_cosine(const support::EntryPoints& library, MathEntries& entries) {
  return library.bind(entries.cosine, "cos");
}

TEST(SharedLibrary, TakesTheFirstNameThatOpensWithEveryEntryPoint) {
  // The first name is not there; the second opens but has no "cos".
  const auto& math =
      support::loaded_library<MathEntries>({"libvantle-none.so.1", "libdl.so.2", "libm.so.6"}, bind_cosine);
  ASSERT_TRUE(math) << math.error().message;
  EXPECT_EQ(math->cosine(0.0), 1.0);
}

TEST(SharedLibrary, FailsWithWhatEachNameGave) {
  auto opened = support::open_library({"libvantle-none.so.1", "libdl.so.2"}, [](const support::EntryPoints& library) {
    void (*entry)() = nullptr;
    return library.bind(entry, "vantle_no_such_entry");
  });
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("libvantle-none.so.1"), std::string::npos) << opened.error().message;
  EXPECT_NE(opened.error().message.find("libdl.so.2 lacks an entry point"), std::string::npos)
      << opened.error().message;
}

}  // namespace
