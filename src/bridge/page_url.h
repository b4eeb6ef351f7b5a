#pragma once
// Whether a calling page is the application's own local content or remote content.
#include "support/error.h"

#include <set>
#include <string>
#include <string_view>

namespace wick::bridge {

// The shell's local content scheme ("wick://localhost/...").
inline constexpr std::string_view kLocalScheme = "wick";
// The scheme of the bridge's own transport.
inline constexpr std::string_view kIpcScheme = "ipc";

struct PageUrl {
  std::string scheme;
  std::string host;
};

support::Result<PageUrl> parse_page_url(std::string_view text);

// Local content: the local content URL, or any custom scheme registered on the web views
// (`custom_schemes` holds them, the shell's own included).
bool is_local(const PageUrl& url, const std::set<std::string, std::less<>>& custom_schemes);

}  // namespace wick::bridge
