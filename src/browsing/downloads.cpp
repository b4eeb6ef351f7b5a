#include "browsing/downloads.h"

#include "browsing/download_files.h"
#include "browsing/download_names.h"
#include "opener/open.h"
#include "shell/app.h"
#include "shell/webview_window.h"
#include "support/log.h"
#include "support/signal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include <optional>

namespace browsing {
namespace {

// How often a row's numbers change at most: more is only work for nobody to read.
constexpr gint64 kProgressInterval = 100 * G_TIME_SPAN_MILLISECOND;

void remove_partial(const std::filesystem::path& partial) {
  if (!partial.empty() && ::unlink(partial.c_str()) != 0 && errno != ENOENT)
    support::log::lib().warn("could not remove the partial download {}: {}", partial.string(), std::strerror(errno));
}

// The engine reports a body that the server cut short as finished: a length the server
// announced and did not deliver makes the download a failure. Only for bodies sent as they
// are, since an announced length counts encoded bytes.
std::optional<std::string> cut_short(WebKitDownload* download) {
  auto* response = webkit_download_get_response(download);
  if (response == nullptr) return std::nullopt;
  const guint64 announced = webkit_uri_response_get_content_length(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* encoding = headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (announced == 0 || (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0)) return std::nullopt;
  const guint64 received = webkit_download_get_received_data_length(download);
  if (received >= announced) return std::nullopt;
  return fmt::format("the connection ended after {} of {} bytes", received, announced);
}

std::string file_uri(const std::filesystem::path& path) {
  support::GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : std::string();
}

}  // namespace

Downloads::Downloads(wick::App& app, std::shared_ptr<wick::Notifications> notifications)
    : app_(app), notifications_(std::move(notifications)) {}

void Downloads::watch(WebKitWebContext* context) {
  support::connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started", [weak = weak_from_this()](WebKitWebContext*, WebKitDownload* download) {
        if (auto live = weak.lock()) live->started(download);
      });
}

namespace {

class UnshownResponses final : public wick::ViewHandler {
 public:
  wick::Decision on_response(wick::View&, const wick::ResponseFacts& facts) override {
    return facts.mime_type_supported ? wick::Decision::pass : wick::Decision::download;
  }
};

}  // namespace

std::unique_ptr<wick::ViewHandler> Downloads::handler_for(wick::View&) { return std::make_unique<UnshownResponses>(); }

void Downloads::started(WebKitDownload* download) {
  running_[download].download = support::GRef<WebKitDownload>::ref(download);
  // The signals hold the downloads weakly: one after they are gone does nothing.
  const auto weak = weak_from_this();
  support::connect<gboolean(WebKitDownload*, const char*)>(
      download, "decide-destination", [weak](WebKitDownload* d, const char* suggested) -> gboolean {
        auto live = weak.lock();
        return live ? live->choose_destination(d, suggested) : FALSE;
      });
  support::connect<void(WebKitDownload*, guint64)>(download, "received-data", [weak](WebKitDownload* d, guint64) {
    if (auto live = weak.lock()) live->progressed(d);
  });
  support::connect<void(WebKitDownload*, GError*)>(download, "failed", [weak](WebKitDownload* d, GError* error) {
    if (auto live = weak.lock()) live->failed(d, error);
  });
  support::connect<void(WebKitDownload*)>(download, "finished", [weak](WebKitDownload* d) {
    if (auto live = weak.lock()) live->finished(d);
  });
}

bool Downloads::choose_destination(WebKitDownload* download, const char* suggested) {
  auto it = running_.find(download);
  if (it == running_.end()) return FALSE;
  auto& transfer = it->second;
  transfer.name = sanitize_download_name(suggested != nullptr ? suggested : "");
  const auto dir = download_directory();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    support::log::lib().error("cannot save downloads in {}: {}", dir.string(), error.message());
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer.partial = partial_path_for(dir, transfer.name, held_);
  held_.insert(transfer.partial);
  // A file that appeared under the partial name meanwhile fails the download, never loses data.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, file_uri(transfer.partial).c_str());
  support::log::lib().info("downloading {} into {}", transfer.name, transfer.partial.string());
  if (auto* view = view_for(download))
    transfer.row = std::make_unique<DownloadRow>(view, transfer.name, [download] { webkit_download_cancel(download); });
  return TRUE;
}

void Downloads::progressed(WebKitDownload* download) {
  auto it = running_.find(download);
  if (it == running_.end() || !it->second.row) return;
  const gint64 now = g_get_monotonic_time();
  if (now - it->second.shown_at < kProgressInterval) return;
  it->second.shown_at = now;
  std::optional<std::uint64_t> total;
  if (auto* response = webkit_download_get_response(download))
    if (const auto length = webkit_uri_response_get_content_length(response); length > 0) total = length;
  it->second.row->update(webkit_download_get_received_data_length(download), total);
}

void Downloads::failed(WebKitDownload* download, const GError* error) {
  auto it = running_.find(download);
  if (it == running_.end()) return;
  it->second.failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    support::log::lib().info("download of {} cancelled", it->second.name);
  else
    support::log::lib().warn("download of {} failed: {}", it->second.name, error ? error->message : "unknown error");
}

void Downloads::finished(WebKitDownload* download) {
  auto it = running_.find(download);
  if (it == running_.end()) return;
  auto& transfer = it->second;
  if (transfer.failed) {
    remove_partial(transfer.partial);
  } else if (const auto missing = cut_short(download)) {
    support::log::lib().warn("download of {} failed: {}", transfer.name, *missing);
    remove_partial(transfer.partial);
  } else if (auto saved = publish_download(transfer.partial, transfer.name)) {
    support::log::lib().info("download saved as {}", saved->string());
    announce(*saved);
  } else {
    support::log::lib().error("could not finish the download {}: {}", transfer.partial.string(), saved.error().message);
    remove_partial(transfer.partial);
  }
  forget(transfer);
}

void Downloads::announce(const std::filesystem::path& saved) {
  auto& workers = app_.workers();
  const auto file = file_uri(saved), folder = file_uri(saved.parent_path());
  notifications_->show({.summary = "Download finished",
                        .body = saved.filename().string(),
                        .category = "transfer.complete",
                        .actions = {{"default", "Open"}, {"open", "Open"}, {"folder", "Show in Folder"}}},
                       [&workers, file, folder](std::string_view key) {
                         const auto& target = key == "folder" ? folder : file;
                         workers.submit([target] {
                           if (auto opened = opener::open_with_default_opener(target); !opened)
                             support::log::lib().warn("could not open {}: {}", target, opened.error().message);
                         });
                       });
}

WebKitWebView* Downloads::view_for(WebKitDownload* download) const {
  if (auto* view = webkit_download_get_web_view(download)) return view;
  auto main = std::dynamic_pointer_cast<wick::WebviewWindow>(app_.main_window());
  return main ? main->web_view() : nullptr;
}

void Downloads::forget(Transfer& transfer) {
  held_.erase(transfer.partial);
  running_.erase(transfer.download.get());
}

void Downloads::cancel_all() {
  // Cancelling may report back at once; those reports find nothing left to do.
  auto running = std::move(running_);
  running_.clear();
  held_.clear();
  for (auto& [download, transfer] : running) {
    webkit_download_cancel(download);
    remove_partial(transfer.partial);
  }
}

}  // namespace browsing
