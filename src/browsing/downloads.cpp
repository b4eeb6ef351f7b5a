#include "browsing/downloads.h"

#include "browsing/download_names.h"
#include "opener/open.h"
#include "shell/app.h"
#include "shell/ui_thread.h"
#include "shell/view.h"
#include "shell/webview_window.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <ranges>

namespace browsing {
namespace {

// How often a row's numbers change at most: more is only work for nobody to read.
constexpr gint64 kProgressInterval = 100 * G_TIME_SPAN_MILLISECOND;
// How many of a view's latest navigations are kept for the downloads they turn into.
constexpr std::size_t kRecentNavigations = 16;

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

// The digest the server announced for the body, when the file holds the body as it was sent:
// an encoded body is decoded on its way into the file.
std::optional<ContentDigest> digest_announced(WebKitDownload* download) {
  auto* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (headers == nullptr) return std::nullopt;
  const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
  if (encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0) return std::nullopt;
  const char* header = soup_message_headers_get_list(headers, "Content-Digest");
  return header != nullptr ? announced_digest(header) : std::nullopt;
}

std::string file_uri(const std::filesystem::path& path) {
  support::GChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : std::string();
}

std::string origin_of(std::string_view uri) {
  auto url = support::url::parse(uri);
  return url ? url->origin() : std::string();
}

// A view's part in downloads: what it cannot show is downloaded, and its latest
// navigations are kept, since the engine's download tells neither whether the user's click
// is behind it nor which document started it.
class ViewDownloads final : public wick::ViewHandler {
 public:
  struct Navigation {
    std::string target;
    bool user_gesture = false;
    std::string initiator_origin;
  };

  // A redirect carries the gesture and the referrer of what it continues. The shell's own
  // loads (the start page, a retry, a link the desktop handed over) carry neither: nobody
  // pressed anything in the page for them, and a server that answers one with a file gets a
  // question, not a file saved at every start.
  wick::Decision on_navigation(wick::View&, const wick::NavigationFacts& facts) override {
    recent_.push_back({facts.target, facts.user_gesture, facts.initiator_origin});
    if (recent_.size() > kRecentNavigations) recent_.pop_front();
    return wick::Decision::pass;
  }

  wick::Decision on_response(wick::View&, const wick::ResponseFacts& facts) override {
    return facts.mime_type_supported ? wick::Decision::pass : wick::Decision::download;
  }

  // The latest navigation to `uri`, if the view saw one lately.
  const Navigation* navigation_to(std::string_view uri) const {
    for (const auto& navigation : recent_ | std::views::reverse)
      if (navigation.target == uri) return &navigation;
    return nullptr;
  }

 private:
  std::deque<Navigation> recent_;
};

}  // namespace

Downloads::Downloads(wick::App& app, std::shared_ptr<wick::Notifications> notifications)
    : app_(app), notifications_(std::move(notifications)) {}

void Downloads::watch(WebKitWebContext* context) {
  support::connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started", [weak = weak_from_this()](WebKitWebContext*, WebKitDownload* download) {
        if (auto live = weak.lock()) live->started(download);
      });
}

std::unique_ptr<wick::ViewHandler> Downloads::handler_for(wick::View&) { return std::make_unique<ViewDownloads>(); }

void Downloads::started(WebKitDownload* download) {
  auto& transfer = running_[download];
  transfer.download = support::GRef<WebKitDownload>::ref(download);
  transfer.number = ++started_;
  judge(transfer);
  // The signals hold the downloads weakly: one after they are gone does nothing.
  const auto weak = weak_from_this();
  support::connect<gboolean(WebKitDownload*, const char*)>(
      download, "decide-destination", [weak](WebKitDownload* d, const char* suggested) -> gboolean {
        // Handled even when the downloads are gone: unhandled, the engine picks a file itself.
        if (auto live = weak.lock()) live->choose_destination(d, suggested);
        return TRUE;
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

void Downloads::judge(Transfer& transfer) {
  WebKitDownload* download = transfer.download.get();
  wick::View* view = wick::View::of(webkit_download_get_web_view(download));
  const auto* handler = view != nullptr ? view->handler<ViewDownloads>(wick::Stage::downloads) : nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const auto* navigation = handler != nullptr && uri != nullptr ? handler->navigation_to(uri) : nullptr;
  if (navigation != nullptr) transfer.initiator_origin = navigation->initiator_origin;
  const bool user_started = navigation != nullptr && navigation->user_gesture && view->take_activation();
  transfer.start =
      download_start(user_started, transfer.initiator_origin, view != nullptr ? origin_of(view->committed_uri()) : "");
}

bool Downloads::choose_destination(WebKitDownload* download, const char* suggested) {
  auto* transfer = find(download);
  if (transfer == nullptr) return false;
  transfer->name = sanitize_download_name(suggested != nullptr ? suggested : "");
  switch (transfer->start) {
    case DownloadStart::proceed:
      begin(*transfer);
      break;
    case DownloadStart::ask:
      ask(*transfer);
      break;
    case DownloadStart::refuse:
      support::log::lib().warn("refused the download of {}: a frame of {} started it without a click or key press",
                               transfer->name, transfer->initiator_origin);
      webkit_download_cancel(download);
      break;
  }
  return true;
}

void Downloads::ask(Transfer& transfer) {
  WebKitDownload* download = transfer.download.get();
  transfer.asked_in = view_for(download);
  // One question at a time per page: the others wait behind it, counted in it, so a page
  // cannot stack a column of Save buttons over itself.
  if (auto* shown = question_in(transfer.asked_in); shown != nullptr && shown != &transfer) {
    transfer.waiting = true;
    shown->question->set_waiting(waiting_in(transfer.asked_in));
    support::log::lib().info("{} waits behind the question about {}", transfer.name, shown->name);
    return;
  }
  show_question(transfer);
}

void Downloads::show_question(Transfer& transfer) {
  WebKitDownload* download = transfer.download.get();
  const auto weak = weak_from_this();
  auto save = [weak, download] {
    auto live = weak.lock();
    if (auto* asked = live ? live->find(download) : nullptr) {
      support::log::lib().info("the user saves {}", asked->name);
      live->begin(*asked);
    }
  };
  auto discard = [weak, download] {
    auto live = weak.lock();
    if (auto* asked = live ? live->find(download) : nullptr) {
      support::log::lib().info("the user discarded {}", asked->name);
      webkit_download_cancel(download);
    }
  };
  transfer.waiting = false;
  if (transfer.asked_in != nullptr)
    transfer.question =
        std::make_unique<DownloadQuestion>(transfer.asked_in, transfer.name, std::move(save), std::move(discard));
  if (!transfer.question || !transfer.question->shown()) {
    support::log::lib().warn(
        "discarded {}: no click or key press of the user started it and there is no window to "
        "ask in",
        transfer.name);
    transfer.question.reset();
    webkit_download_cancel(download);
    return;
  }
  transfer.question->set_waiting(waiting_in(transfer.asked_in));
  support::log::lib().info("asking whether to save {}, which no click or key press of the user started", transfer.name);
}

void Downloads::ask_next(WebKitWebView* view) {
  Transfer* next = nullptr;
  for (auto& [download, transfer] : running_)
    if (transfer.waiting && transfer.asked_in == view && (next == nullptr || transfer.number < next->number))
      next = &transfer;
  if (next != nullptr) show_question(*next);
}

std::size_t Downloads::waiting_in(WebKitWebView* view) const {
  return static_cast<std::size_t>(std::ranges::count_if(
      running_, [view](const auto& entry) { return entry.second.waiting && entry.second.asked_in == view; }));
}

Downloads::Transfer* Downloads::question_in(WebKitWebView* view) {
  for (auto& [download, transfer] : running_)
    if (transfer.question && transfer.asked_in == view) return &transfer;
  return nullptr;
}

void Downloads::begin(Transfer& transfer) {
  WebKitDownload* download = transfer.download.get();
  if (std::exchange(transfer.question, nullptr)) ask_next(transfer.asked_in);
  const auto dir = download_directory();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  auto partial = error ? support::fail(error.message()) : PartialFile::create(dir, transfer.name);
  if (!partial) {
    support::log::lib().error("cannot save downloads in {}: {}", dir.string(), partial.error().message);
    webkit_download_cancel(download);
    return;
  }
  transfer.partial = std::move(*partial);
  // The engine writes into the file made for it: the name is the download's alone.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, file_uri(transfer.partial->path()).c_str());
  support::log::lib().info("downloading {} into {}", transfer.name, transfer.partial->path().string());
  if (auto* view = view_for(download))
    transfer.row = std::make_unique<DownloadRow>(view, transfer.name, [download] { webkit_download_cancel(download); });
}

void Downloads::progressed(WebKitDownload* download) {
  auto* transfer = find(download);
  if (transfer == nullptr || !transfer->row) return;
  const gint64 now = g_get_monotonic_time();
  if (now - transfer->shown_at < kProgressInterval) return;
  transfer->shown_at = now;
  std::optional<std::uint64_t> total;
  if (auto* response = webkit_download_get_response(download))
    if (const auto length = webkit_uri_response_get_content_length(response); length > 0) total = length;
  transfer->row->update(webkit_download_get_received_data_length(download), total);
}

void Downloads::failed(WebKitDownload* download, const GError* error) {
  auto* transfer = find(download);
  if (transfer == nullptr) return;
  transfer->failed = true;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    support::log::lib().info("download of {} cancelled", transfer->name);
  else
    support::log::lib().warn("download of {} failed: {}", transfer->name, error ? error->message : "unknown error");
}

void Downloads::finished(WebKitDownload* download) {
  auto* transfer = find(download);
  if (transfer == nullptr) return;
  // A refused or discarded download never had a file.
  if (!transfer->partial) return forget(download);
  if (transfer->failed) return discard(download, {});
  if (const auto missing = cut_short(download)) return discard(download, *missing);
  if (auto digest = digest_announced(download)) return verify(download, std::move(*digest));
  publish(download);
}

void Downloads::verify(WebKitDownload* download, ContentDigest announced) {
  // A large file takes a while to read: a worker does it, and the download stays running
  // (and goes with the others at exit) until the answer is back.
  app_.workers().submit(
      [weak = weak_from_this(), download, path = find(download)->partial->path(), announced = std::move(announced)] {
        auto actual = digest_of_file(path, announced.algorithm);
        std::string problem;
        if (!actual)
          problem = fmt::format("its file could not be read: {}", actual.error().message);
        else if (*actual != announced.value)
          problem = "its content does not match the digest its server announced";
        wick::ui::post([weak, download, problem = std::move(problem)] {
          auto live = weak.lock();
          if (!live || live->find(download) == nullptr) return;
          if (problem.empty())
            live->publish(download);
          else
            live->discard(download, problem);
        });
      });
}

void Downloads::publish(WebKitDownload* download) {
  auto& transfer = *find(download);
  auto saved = publish_download(transfer.partial->path(), transfer.name);
  if (!saved) {
    support::log::lib().error("could not finish the download {}: {}", transfer.partial->path().string(),
                              saved.error().message);
    return discard(download, {});
  }
  support::log::lib().info("download saved as {}", saved->string());
  announce(*saved);
  forget(download);
}

void Downloads::discard(WebKitDownload* download, std::string_view failure) {
  auto& transfer = *find(download);
  if (!failure.empty()) support::log::lib().warn("download of {} failed: {}", transfer.name, failure);
  transfer.partial->remove();
  forget(download);
}

void Downloads::forget(WebKitDownload* download) {
  auto it = running_.find(download);
  if (it == running_.end()) return;
  const bool asked = static_cast<bool>(it->second.question), waited = it->second.waiting;
  WebKitWebView* view = it->second.asked_in;
  running_.erase(it);
  if (asked)
    ask_next(view);
  else if (auto* shown = waited ? question_in(view) : nullptr)
    shown->question->set_waiting(waiting_in(view));
}

void Downloads::announce(const std::filesystem::path& saved) {
  auto& workers = app_.workers();
  const auto file = file_uri(saved), folder = file_uri(saved.parent_path());
  // A click on the notification shows where the file is; opening it (a program, perhaps)
  // is the explicit action.
  notifications_->show({.summary = "Download finished",
                        .body = saved.filename().string(),
                        .category = "transfer.complete",
                        .actions = {{"default", "Show in Folder"}, {"open", "Open"}, {"folder", "Show in Folder"}}},
                       [&workers, file, folder](std::string_view key) {
                         const auto& target = key == "open" ? file : folder;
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

Downloads::Transfer* Downloads::find(WebKitDownload* download) {
  auto it = running_.find(download);
  return it != running_.end() ? &it->second : nullptr;
}

void Downloads::cancel_all() {
  // Cancelling may report back at once; those reports find nothing left to do.
  auto running = std::move(running_);
  running_.clear();
  for (auto& [download, transfer] : running) {
    webkit_download_cancel(download);
    if (transfer.partial) transfer.partial->remove();
  }
}

}  // namespace browsing
