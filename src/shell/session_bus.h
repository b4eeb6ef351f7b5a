#pragma once
// The process's shared session-bus connection, the one the engine uses too, made without
// waiting: the first ask starts the connection and every ask is answered on the UI thread
// once it is made. Nothing on the UI thread waits on the bus. UI thread only.
#include <gio/gio.h>

#include <functional>

namespace wick {

// Runs `use` with the connection on the UI thread: now when it is made, or once it is. Without
// a session bus it never runs (a warning says so once).
void with_session_bus(std::function<void(GDBusConnection*)> use);

}  // namespace wick
