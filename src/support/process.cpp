#include "support/process.h"

#include "support/fd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace support::process {
namespace {

Error os_error(int code) { return Error{std::system_category().message(code)}; }

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args, const FileActions& actions) {
  auto argv = make_argv(program, args);
  pid_t pid = 0;
  // glibc reports a failed exec (missing program, no permission) as the result here.
  if (const int code = posix_spawnp(&pid, program.c_str(), &actions.actions, nullptr, argv.data(), environ); code != 0)
    return std::unexpected(os_error(code));
  return pid;
}

// Sends `bytes` to a child's input; MSG_NOSIGNAL turns a reader that went away into EPIPE,
// not SIGPIPE. A child that has ended, or closed its input, without reading all of it is
// not a failure here: its exit status tells what happened.
Result<void> send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) return {};
    if (n < 0) return std::unexpected(os_error(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<Outcome> run(const std::string& program, const std::vector<std::string>& args, Output output) {
  FileActions actions;
  Fd read_end, write_end;
  if (output == Output::capture) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
    read_end = Fd(fds[0]);
    write_end = Fd(fds[1]);
    // dup2 clears close-on-exec on the child's standard output only.
    posix_spawn_file_actions_adddup2(&actions.actions, write_end.get(), STDOUT_FILENO);
  }

  const auto pid = spawn(program, args, actions);
  if (!pid) return support::error_of(pid);

  Outcome outcome;
  if (output == Output::capture) {
    write_end.reset();  // so that reading ends when the child closes its copy
    outcome.output = read_all(read_end.get());
  }
  outcome.exit_status = wait_for(*pid);
  return outcome;
}

Result<Outcome> run_with_input(const std::string& program, const std::vector<std::string>& args,
                               std::string_view input) {
  // The input goes through a socket pair rather than a pipe so that a child that exits
  // without reading cannot end this process with SIGPIPE.
  int input_fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_fds) != 0) return std::unexpected(os_error(errno));
  Fd input_parent(input_fds[0]), input_child(input_fds[1]);
  int output_fds[2];
  if (::pipe2(output_fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  Fd output_parent(output_fds[0]), output_child(output_fds[1]);

  FileActions actions;
  posix_spawn_file_actions_adddup2(&actions.actions, input_child.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions.actions, output_child.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions.actions, output_child.get(), STDERR_FILENO);
  const auto pid = spawn(program, args, actions);
  if (!pid) return support::error_of(pid);
  input_child.reset();
  output_child.reset();

  // Input small enough for the socket buffer is taken at once, before the output is read.
  auto sent = send_all(input_parent.get(), input);
  input_parent.reset();
  Outcome outcome;
  outcome.output = read_all(output_parent.get());
  outcome.exit_status = wait_for(*pid);
  if (!sent) return support::error_of(sent);
  return outcome;
}

}  // namespace support::process
