#pragma once
// Runs work once, on the loop turn after a window's first frame was drawn, so that the frame
// goes out before the work takes the loop; or after a time limit when no frame comes (a
// window manager that keeps the window unmapped, a window closed before it was drawn).
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace wick {

void after_first_frame(GtkWidget* window, std::chrono::milliseconds at_most, std::function<void()> then);

}  // namespace wick
