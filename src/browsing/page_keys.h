#pragma once
// The keys and mouse buttons a browser gives a page's window, each only when the page left the
// key alone (it did not call preventDefault): Ctrl+F and F3 / Shift+F3 find in the page
// (browsing/find_bar.h); Alt+Left / Alt+Right and the mouse's back and forward buttons go back
// and forward among the app's own pages; F11 toggles full screen; Ctrl+P prints the page
// through the desktop's print dialog; Ctrl+R and F5 reload, and the zoom keys and Ctrl + wheel
// zoom where the window's configuration turns them on (browsing/zoom_and_reload.h).
#include "browsing/zoom_and_reload.h"
#include "shell/view_handler.h"

#include <memory>
#include <string>

namespace browsing {

// The input handler of an app window's view. `app_origin` bounds back and forward.
std::unique_ptr<wick::ViewHandler> make_page_keys(wick::View& view, std::shared_ptr<ZoomAndReload> zoom,
                                                  std::string app_origin, bool zoom_keys);

}  // namespace browsing
