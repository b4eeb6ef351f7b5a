/*
 * Scans the arguments for an option the program can answer on its own and returns the finished
 * text, leaving the printing and exiting to the caller. Nothing here depends on a running instance
 * or a display.
 */
#include "launcher/command_line.h"

namespace launcher {
namespace {

std::string help(const ProgramFacts& facts) {
  // Copied into strings because + does not join a literal to a string_view here.
  const std::string program(facts.program);
  const std::string product(facts.product);
  return "Usage: " + program + " [LINK]\n\n" + "Shows the " + product +
         " web application in a window of its own. A vantle:// LINK opens\n" +
         "that page of the web application. One instance runs per desktop session: a later launch\n" +
         "hands its arguments to the running window and ends.\n\n" +
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n\n"
         "Environment:\n"
         "  VANTLE_LOG=LEVEL  write log lines of LEVEL (trace, debug, info, warn or error) and above\n"
         "                    to standard error\n\n"
         "The files the program keeps, and how to turn off its update checks: man " +
         program + "\n";
}

}  // namespace

std::optional<std::string> answer_to_option(const std::vector<std::string>& args, const ProgramFacts& facts) {
  // Starts at 1 to skip the program name, so an empty list is harmless too. With -h before -V the
  // help wins; --help=x matches nothing.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--version" || arg == "-V") return std::string(facts.program) + " " + std::string(facts.version) + "\n";
    if (arg == "--help" || arg == "-h") return help(facts);
  }
  return std::nullopt;
}

}  // namespace launcher
