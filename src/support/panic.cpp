#include "support/panic.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace support {

void end_process(int status) {
  std::fflush(nullptr);
  // _exit, not exit: other threads may still hold locks that static destructors would need.
  _exit(status);
}

void report_panic(std::string_view message) {
  char thread_name[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
  std::fprintf(stderr, "thread '%s' panicked: %.*s\n", thread_name, static_cast<int>(message.size()), message.data());
}

void panic(std::string_view message) {
  report_panic(message);
  end_process(kPanicExitStatus);
}

}  // namespace support
