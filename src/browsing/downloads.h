#pragma once
// Downloads the pages start (attachment responses, <a download>, blob: and data: links, and
// responses no view can show): saved into the user's download directory under a sanitised
// name, through a partial file renamed when complete, with progress over the window and a
// desktop notification when done. A download the user started proceeds; one the page
// started on its own asks first (download_policy.h). A failed or cancelled download leaves
// no file, and so does one shorter than its announced length or unlike its announced digest
// (content_digest.h). UI thread.
#include "browsing/content_digest.h"
#include "browsing/download_bar.h"
#include "browsing/download_files.h"
#include "browsing/download_policy.h"
#include "shell/notifications.h"
#include "shell/view_handler.h"
#include "support/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wick {
class App;
}

namespace browsing {

class Downloads : public std::enable_shared_from_this<Downloads> {
 public:
  Downloads(wick::App& app, std::shared_ptr<wick::Notifications> notifications);

  // Takes every download the context starts.
  void watch(WebKitWebContext* context);
  // The downloads handler of a view: what it cannot show is downloaded instead of dropped,
  // and it keeps what the engine's download leaves out about who started it.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  // Cancels what is still running and removes its partial files (the exit work).
  void cancel_all();

 private:
  struct Transfer {
    support::GRef<WebKitDownload> download;
    DownloadStart start = DownloadStart::ask;
    std::string initiator_origin;  // of the document that started it, when known
    std::string name;
    std::optional<PartialFile> partial;  // once it is being written
    std::unique_ptr<DownloadQuestion> question;
    // The view whose window asks about it, and whether it waits there behind another question.
    WebKitWebView* asked_in = nullptr;
    bool waiting = false;
    std::uint64_t number = 0;  // in the order the downloads started
    std::unique_ptr<DownloadRow> row;
    bool failed = false;
    gint64 shown_at = 0;  // when the row last changed, monotonic microseconds
  };

  void started(WebKitDownload* download);
  // Judges the download by the navigation it came from.
  void judge(Transfer& transfer);
  bool choose_destination(WebKitDownload* download, const char* suggested);
  void ask(Transfer& transfer);
  void show_question(Transfer& transfer);
  // After a question in `view` went: the next download waiting there is asked about.
  void ask_next(WebKitWebView* view);
  // The downloads waiting in `view` behind its question.
  std::size_t waiting_in(WebKitWebView* view) const;
  Transfer* question_in(WebKitWebView* view);
  void begin(Transfer& transfer);
  void progressed(WebKitDownload* download);
  void failed(WebKitDownload* download, const GError* error);
  // A finished download is published once it is known to be complete; otherwise its partial
  // file goes.
  void finished(WebKitDownload* download);
  void verify(WebKitDownload* download, ContentDigest announced);
  void publish(WebKitDownload* download);
  // `failure` is logged unless empty (a failure the engine reported, or a cancel).
  void discard(WebKitDownload* download, std::string_view failure);
  void forget(WebKitDownload* download);
  void announce(const std::filesystem::path& saved);
  // The view whose window shows the download: the one that started it, or the main
  // window's when that one is gone (a closed pop-up).
  WebKitWebView* view_for(WebKitDownload* download) const;
  Transfer* find(WebKitDownload* download);

  wick::App& app_;
  std::shared_ptr<wick::Notifications> notifications_;
  std::map<WebKitDownload*, Transfer> running_;
  std::uint64_t started_ = 0;
};

}  // namespace browsing
