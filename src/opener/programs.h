#pragma once
// The programs that open links: the ones tried in turn when a page names none, and the ones
// a page may name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace opener {

struct Opener {
  std::string_view program;     // found on PATH
  std::string_view subcommand;  // goes before the link; empty for none

  std::vector<std::string> arguments(const std::string& link) const;
};

// The program a page names, compared in lower case; nullopt for a name not in the table.
std::optional<Opener> named_opener(std::string_view name);

// The openers to try in order; "wslview" leads inside Windows Subsystem for Linux.
std::vector<Opener> default_openers(bool wsl);

}  // namespace opener
