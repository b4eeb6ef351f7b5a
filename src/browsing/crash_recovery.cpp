#include "browsing/crash_recovery.h"

#include "browsing/crash_page.h"
#include "browsing/crash_policy.h"
#include "shell/view.h"
#include "support/log.h"

namespace browsing {
namespace {

class CrashHandler final : public wick::ViewHandler {
 public:
  explicit CrashHandler(std::string product_name) : product_name_(std::move(product_name)) {}

  void on_web_process_terminated(wick::View& view, WebKitWebProcessTerminationReason reason) override {
    if (crash_page_ != CrashPage::none) {
      // Starting it yet again could loop; the page waits for the user.
      support::log::lib().warn("the crash page of window `{}` lost its web process as well", view.label());
      return;
    }
    // A page that had not committed yet is asked for again.
    const char* pending = webkit_web_view_get_uri(view.web_view());
    const std::string uri = !view.committed_uri().empty() ? view.committed_uri() : pending != nullptr ? pending : "";
    // With no address there is nothing to reload, and the end is not counted.
    if (uri.empty()) return;
    // Leaving the crash page does not clear the history: if the page ends again within ten minutes
    // of the fourth end, that is the fifth in the run and the crash page returns at once.
    if (history_.record(CrashHistory::Clock::now()) == CrashHistory::Answer::reload) {
      support::log::lib().info("reloading {} in a new web process", support::log::excerpt(uri));
      webkit_web_view_load_uri(view.web_view(), uri.c_str());
      return;
    }
    support::log::lib().warn(
        "the web process of window `{}` ended {} times in a row, each within {} min of the last; showing the crash "
        "page",
        view.label(), history_.ends_in_a_row(), CrashHistory::kQuiet.count());
    // Set before the load starts, so that its commit finds `loading` and moves on to `shown`
    // rather than `none`.
    crash_page_ = CrashPage::loading;
    const auto page = render_crash_page(
        product_name_,
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? CrashCause::out_of_memory : CrashCause::crashed, uri);
    // The failed page's address stays the view's address while the crash page's HTML is displayed.
    webkit_web_view_load_alternate_html(view.web_view(), page.c_str(), uri.c_str(), nullptr);
  }

  bool shows_stand_in_page() const override { return crash_page_ != CrashPage::none; }

  // The crash page's own load commits first; the next commit is a page the user asked for.
  void on_load_changed(wick::View&, WebKitLoadEvent event) override {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    crash_page_ = crash_page_ == CrashPage::loading ? CrashPage::shown : CrashPage::none;
  }

 private:
  enum class CrashPage { none, loading, shown };

  std::string product_name_;
  CrashHistory history_;
  CrashPage crash_page_ = CrashPage::none;
};

}  // namespace

std::unique_ptr<wick::ViewHandler> make_crash_recovery(std::string product_name) {
  return std::make_unique<CrashHandler>(std::move(product_name));
}

}  // namespace browsing
