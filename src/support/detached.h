#pragma once
// Starts a program that lives on its own: found on PATH, arguments passed as given (no
// shell), standard streams on the null device, in a new session one fork removed from the
// caller. It outlives the caller, can never acquire a controlling terminal, gets none of the
// caller's terminal signals, and nobody waits for it.
#include "support/error.h"

#include <string>
#include <vector>

namespace support {

// Succeeds once the program's executable has been found and executed; what the program does
// afterwards is never looked at. The error message is the operating system's text for why it
// did not start, with the error number: "No such file or directory (os error 2)".
Result<> start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace support
