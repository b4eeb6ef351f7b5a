#pragma once
// Downloads the pages start (attachment responses, <a download>, blob: and data: links, and
// responses no view can show): saved into the user's download directory under a sanitised
// name, through a partial file renamed when complete, with progress over the window and a
// desktop notification when done. A failed or cancelled download leaves no file. UI thread.
#include "browsing/download_bar.h"
#include "shell/notifications.h"
#include "shell/view_handler.h"
#include "support/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace wick {
class App;
}

namespace browsing {

class Downloads : public std::enable_shared_from_this<Downloads> {
 public:
  Downloads(wick::App& app, std::shared_ptr<wick::Notifications> notifications);

  // Takes every download the context starts.
  void watch(WebKitWebContext* context);
  // The downloads handler of a view: what it cannot show is downloaded instead of dropped.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  // Cancels what is still running and removes its partial files (the exit work).
  void cancel_all();

 private:
  struct Transfer {
    support::GRef<WebKitDownload> download;
    std::string name;
    std::filesystem::path partial;  // empty until a destination was chosen
    std::unique_ptr<DownloadRow> row;
    bool failed = false;
    gint64 shown_at = 0;  // when the row last changed, monotonic microseconds
  };

  void started(WebKitDownload* download);
  bool choose_destination(WebKitDownload* download, const char* suggested);
  void progressed(WebKitDownload* download);
  void failed(WebKitDownload* download, const GError* error);
  void finished(WebKitDownload* download);
  void announce(const std::filesystem::path& saved);
  // The view whose window shows the download's progress: the one that started it, or the
  // main window's when that one is gone (a closed pop-up).
  WebKitWebView* view_for(WebKitDownload* download) const;
  void forget(Transfer& transfer);

  wick::App& app_;
  std::shared_ptr<wick::Notifications> notifications_;
  std::map<WebKitDownload*, Transfer> running_;
  std::set<std::filesystem::path> held_;  // partial files of running downloads
};

}  // namespace browsing
