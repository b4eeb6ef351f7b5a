#pragma once
// The two questions every desktop program answers by itself: what it is for (--help, -h) and
// which version it is (--version, -V). They are answered before any hand-over, so asking never
// reaches or disturbs a running instance, and opens no window.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

struct ProgramFacts {
  std::string_view program;  // the command's name, "vantle-desktop"
  std::string_view product;  // "Vantle"
  std::string_view version;
};

// The text to print on standard output when an argument (after the program) is exactly one of
// the four options; the first such argument decides. Nothing for every other argument list,
// which belongs to the application and to a hand-over as it is.
std::optional<std::string> answer_to_option(const std::vector<std::string>& args, const ProgramFacts& facts);

}  // namespace launcher
