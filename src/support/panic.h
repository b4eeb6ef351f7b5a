#pragma once
// The one way a start-up failure ends the process: a report on standard error naming the
// thread and the message, then exit status 101. The report is read by the person who started
// the program, so it names no source location: that would be a path on the build machine.
#include <string_view>

namespace support {

inline constexpr int kPanicExitStatus = 101;

// Flushes standard streams and ends the process with `status`. The only place that exits.
[[noreturn]] void end_process(int status);

// Writes the report of a failure on the current thread without ending the process.
void report_panic(std::string_view message);

[[noreturn]] void panic(std::string_view message);

}  // namespace support
