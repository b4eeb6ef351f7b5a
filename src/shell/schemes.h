#pragma once
// The URI schemes the shell registers on its web contexts.
#include <string_view>

namespace wick {

// Local content: the application's own pages and files, wick://localhost/...
inline constexpr std::string_view kLocalContentScheme = "wick";
inline constexpr std::string_view kLocalContentPrefix = "wick://localhost";
// The page bridge's call transport: requests only, never a document.
inline constexpr std::string_view kIpcScheme = "ipc";

}  // namespace wick
