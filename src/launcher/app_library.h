#pragma once
// The full application, kept in a shared library of its own so that a launch that only hands
// over never loads GTK or WebKit. It lives at a fixed place relative to the executable.
namespace launcher {

// Loads the application library found relative to the running executable and runs the
// application. A missing or broken library is a start-up failure (panic, status 101).
[[noreturn]] void run_application();

}  // namespace launcher
