// Stands in for the app in tests: opens the link given, then exits at once.
#include "opener/open.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto opened = opener::open_link(argv[1], std::nullopt);
  if (!opened) std::fprintf(stderr, "%s\n", opened.error().message.c_str());
  return opened ? 0 : 1;
}
