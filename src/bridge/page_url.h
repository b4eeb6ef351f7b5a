#pragma once
// Whether a calling page is the application's own local content or remote content.
#include "shell/schemes.h"
#include "support/error.h"

#include <set>
#include <string>
#include <string_view>

namespace wick::bridge {

struct PageUrl {
  std::string scheme;
  std::string host;    // without the port
  std::string origin;  // scheme "://" host, with the port when there is one
};

support::Result<PageUrl> parse_page_url(std::string_view text);

// Local content: the local content URL, or any custom scheme registered on the web views
// (`custom_schemes` holds them, the shell's own included).
bool is_local(const PageUrl& url, const std::set<std::string, std::less<>>& custom_schemes);

}  // namespace wick::bridge
