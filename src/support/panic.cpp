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

void report_panic(std::string_view message, std::source_location where) {
  char thread_name[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), thread_name, sizeof thread_name);
  std::fprintf(stderr, "thread '%s' panicked at %s:%u:%u:\n%.*s\n", thread_name, where.file_name(), where.line(),
               where.column(), static_cast<int>(message.size()), message.data());
}

void panic(std::string_view message, std::source_location where) {
  report_panic(message, where);
  end_process(kPanicExitStatus);
}

}  // namespace support
