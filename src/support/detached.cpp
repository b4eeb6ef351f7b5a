#include "support/detached.h"

#include "support/fd.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace support {
namespace {

Error spawn_error(int code) {
  return Error{fmt::format("{} (os error {})", std::system_category().message(code), code)};
}

// Between fork and exec only async-signal-safe calls are made: the caller has other threads,
// and any lock one of them held at the fork stays held forever in the child.
[[noreturn]] void report_and_exit(int report_fd, int code) {
  (void)!::write(report_fd, &code, sizeof code);
  ::_exit(127);
}

[[noreturn]] void start_program(char* const argv[], int null_fd, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);  // the calling thread's mask is no business of the program
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::dup2(null_fd, stream) < 0) report_and_exit(report_fd, errno);
  // Descriptors the app opened without close-on-exec must not live on in the program; the
  // report pipe, already close-on-exec, stays usable until the exec.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execvp(argv[0], argv);
  report_and_exit(report_fd, errno);
}

// The intermediate process: leads a new session, forks the program and exits at once. The
// program, not being a session leader, can never acquire a controlling terminal, and once
// the intermediate is gone it is nobody's child in this app.
[[noreturn]] void run_intermediate(char* const argv[], int null_fd, int report_fd) {
  if (::setsid() < 0) report_and_exit(report_fd, errno);
  const pid_t program = ::fork();
  if (program < 0) report_and_exit(report_fd, errno);
  if (program == 0) start_program(argv, null_fd, report_fd);
  ::_exit(0);
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// The error number the start reported, or 0 once the report pipe closed empty: every copy
// of its write end is gone, the program's by its successful exec.
int read_report(int report_fd) {
  int code = 0;
  for (;;) {
    const auto n = ::read(report_fd, &code, sizeof code);
    if (n < 0 && errno == EINTR) continue;
    return n == sizeof code ? code : 0;
  }
}

}  // namespace

Result<> start_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Fd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device) return std::unexpected(spawn_error(errno));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(spawn_error(errno));
  Fd report_read(fds[0]);
  Fd report_write(fds[1]);

  const pid_t intermediate = ::fork();
  if (intermediate < 0) return std::unexpected(spawn_error(errno));
  if (intermediate == 0) run_intermediate(argv.data(), null_device.get(), report_write.get());
  report_write.reset();
  reap(intermediate);  // it exits right after forking the program
  if (const int code = read_report(report_read.get()); code != 0) return std::unexpected(spawn_error(code));
  return {};
}

}  // namespace support
