#pragma once
// Whether a download a page starts may go ahead, as a browser's rule for downloads without
// the user's click: what the user started proceeds; what the page starts on its own waits for
// the user's answer and writes nothing before it; what a frame of another origin than the
// window's page starts on its own is refused without a question. Pure: the engine glue is in
// downloads.cpp.
#include <string_view>

namespace browsing {

enum class DownloadStart { proceed, ask, refuse };

// `user_started`: the user's click or key press in the page is behind it and started nothing
// else. The app's own loads (the start page, retries, links the desktop handed over) are not.
// `initiator_origin`: the origin of the document that started it, empty when unknown (its
// referrer policy withholds it, a data: or blob: address has none); an unknown one asks.
// `page_origin`: the origin of the window's page.
DownloadStart download_start(bool user_started, std::string_view initiator_origin, std::string_view page_origin);

}  // namespace browsing
