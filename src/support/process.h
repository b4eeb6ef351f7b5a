#pragma once
// Runs a program directly (found on PATH, arguments passed as given, no shell) and waits
// for it. A failure means the program could not be started; a program that ran and failed
// is a success carrying its exit status.
#include "support/error.h"

#include <string>
#include <vector>

namespace support::process {

struct Outcome {
  int exit_status = 0;  // 128 + signal number when a signal ended it
  std::string output;   // standard output, when captured
};

enum class Output { inherit, capture };

// The error message is the operating system's text for why the program did not start.
Result<Outcome> run(const std::string& program, const std::vector<std::string>& args,
                    Output output = Output::inherit);

}  // namespace support::process
