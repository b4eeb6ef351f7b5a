#pragma once
// The downloads shown over a window's page: a small native bar at the bottom of the view's
// overlay, one row per running download with its name, how far it is and a cancel button,
// and the question about a download the page started on its own (one at a time per page: the
// others wait behind it and are counted in it). The bar is there while a row is. UI thread only.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace browsing {

class DownloadRow {
 public:
  // Adds a row to the bar of the window that shows `view`; `on_cancel` runs on a click of
  // its cancel button.
  DownloadRow(WebKitWebView* view, const std::string& name, std::function<void()> on_cancel);
  ~DownloadRow();  // takes the row away
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;

  // `total` is the announced length, when there is one.
  void update(std::uint64_t received, std::optional<std::uint64_t> total);

 private:
  GtkWidget* row_ = nullptr;  // a reference of our own: the window may go first
  GtkWidget* progress_ = nullptr;
  GtkWidget* amount_ = nullptr;
};

// "This page wants to download NAME" with Save and Discard.
class DownloadQuestion {
 public:
  // Adds the question to the bar of the window that shows `view`; one of the callbacks runs
  // on the user's answer.
  DownloadQuestion(WebKitWebView* view, const std::string& name, std::function<void()> on_save,
                   std::function<void()> on_discard);
  ~DownloadQuestion();  // takes the question away
  DownloadQuestion(const DownloadQuestion&) = delete;
  DownloadQuestion& operator=(const DownloadQuestion&) = delete;

  // False when the view is in no window with a bar to ask in.
  bool shown() const { return row_ != nullptr; }
  // How many more downloads of the page wait for an answer after this one ("…and 59 more").
  void set_waiting(std::size_t waiting);

 private:
  GtkWidget* row_ = nullptr;
  GtkWidget* more_ = nullptr;  // the row's
};

}  // namespace browsing
