#include "bridge/page.h"

#include "shell/ui_thread.h"

namespace wick::bridge {

Page::Page(WebKitWebView* view, PageIdentity identity) : identity_(std::move(identity)) {
  g_weak_ref_init(&view_, view);
}

Page::~Page() { g_weak_ref_clear(&view_); }

support::GRef<WebKitWebView> Page::view() const {
  return support::GRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&view_)));
}

void Page::eval(std::string script) { run_script(std::nullopt, std::move(script)); }

void Page::eval_in(std::uint64_t document, std::string script) { run_script(document, std::move(script)); }

void Page::run_script(std::optional<std::uint64_t> document, std::string script) {
  ui::post([page = weak_from_this(), document, script = std::move(script)] {
    auto self = page.lock();
    if (!self || (document && *document != self->document())) return;
    auto view = self->view();
    if (!view) return;
    webkit_web_view_evaluate_javascript(view.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

void Pages::add(const std::shared_ptr<Page>& page) {
  std::lock_guard guard(lock_);
  pages_[page->identity().webview_label] = page;
}

std::shared_ptr<Page> Pages::find(std::string_view webview_label) const {
  std::lock_guard guard(lock_);
  auto it = pages_.find(webview_label);
  return it == pages_.end() ? nullptr : it->second.lock();
}

bool Pages::remove(const Page& page) {
  std::lock_guard guard(lock_);
  auto it = pages_.find(page.identity().webview_label);
  if (it == pages_.end()) return false;
  auto current = it->second.lock();
  if (current && current.get() != &page) return false;
  pages_.erase(it);
  return true;
}

}  // namespace wick::bridge
