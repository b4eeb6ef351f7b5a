#pragma once
// The page a view shows once its web process has ended too often in a row, in the offline
// page's look: what happened, that the app will not reload it by itself, and a link that
// loads the page again.
#include <string>
#include <string_view>

namespace browsing {

enum class CrashCause {
  crashed,        // the renderer failed
  out_of_memory,  // it held more memory than the app allows and was ended
};

// `product_name` names the app; `reload_uri` is the page the view showed.
std::string render_crash_page(std::string_view product_name, CrashCause cause, std::string_view reload_uri);

}  // namespace browsing
