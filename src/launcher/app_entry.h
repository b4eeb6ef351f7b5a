#pragma once
// The one function the application library exports: the launcher looks it up by this name
// and calls it when a launch goes on to run the application.
namespace launcher {

inline constexpr const char* kAppEntry = "vantle_desktop_main";

}  // namespace launcher

// Builds and runs the full application; never returns.
extern "C" [[noreturn]] __attribute__((visibility("default"))) void vantle_desktop_main();
