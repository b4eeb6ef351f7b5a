#pragma once
// An answer to a request on one of the shell's custom schemes, built in memory. Free of the
// engine, so the code that decides answers stays testable without a web view.
#include <string>
#include <utility>
#include <vector>

namespace wick {

struct SchemeResponse {
  int status = 200;
  std::string content_type;  // empty: none; replaces any Content-Type among the headers
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

}  // namespace wick
