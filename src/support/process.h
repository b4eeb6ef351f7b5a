#pragma once
// Runs a program directly (found on PATH, arguments passed as given, no shell) and waits
// for it. A failure means the program could not be started; a program that ran and failed
// is a success carrying its exit status.
#include "support/error.h"

#include <string>
#include <string_view>
#include <vector>

namespace support::process {

struct Outcome {
  int exit_status = 0;  // 128 + signal number when a signal ended it
  std::string output;   // standard output, when captured
};

enum class Output { inherit, capture };

// The error message is the operating system's text for why the program did not start.
Result<Outcome> run(const std::string& program, const std::vector<std::string>& args, Output output = Output::inherit);

// Runs the program with `input` written to its standard input, which is then closed; its
// standard output and error are captured together into `output` and not shown. Fails with
// the operating system's text when the program cannot start or the input cannot be written.
Result<Outcome> run_with_input(const std::string& program, const std::vector<std::string>& args,
                               std::string_view input);

}  // namespace support::process
