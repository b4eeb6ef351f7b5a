/*
 * Runs scripts in a web view by posting them to the UI thread, where the page, its document and
 * the view are checked again just before evaluation.
 */
#include "bridge/page.h"

#include "shell/ui_thread.h"

namespace wick::bridge {

Page::Page(WebKitWebView* view, PageIdentity identity) : identity_(std::move(identity)), view_(view) {}

Page::~Page() = default;

support::GRef<WebKitWebView> Page::view() const { return view_.get(); }

void Page::eval(std::string script) { run_script(std::nullopt, std::move(script)); }

void Page::eval_in(std::uint64_t document, std::string script) { run_script(document, std::move(script)); }

void Page::run_script(std::optional<std::uint64_t> document, std::string script) {
  // Holds the page weakly, so a queued script does not keep it alive. This needs the Page to be
  // owned by a shared_ptr.
  ui::post([page = weak_from_this(), document, script = std::move(script)] {
    auto self = page.lock();
    if (!self || (document && *document != self->document())) return;
    auto view = self->view();
    if (!view) return;
    webkit_web_view_evaluate_javascript(view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

}  // namespace wick::bridge
