#pragma once
// The bridge's view of one web view: its labels, its resource table, the number of the
// document its top frame shows, and a way to run script in it that is safe from any thread
// and after the view is gone. The bridge's handler in the view's pipeline owns it.
#include "bridge/scripts.h"
#include "shell/resource_table.h"
#include "support/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wick {
class App;
}

namespace wick::bridge {

class Page : public std::enable_shared_from_this<Page> {
 public:
  Page(WebKitWebView* view, PageIdentity identity);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const PageIdentity& identity() const { return identity_; }
  const std::shared_ptr<ResourceTable>& resources() const { return resources_; }

  // Runs `script` in the view's top frame on the UI thread; dropped when the view is gone.
  void eval(std::string script);
  // The same, but only while the top frame still shows `document`.
  void eval_in(std::uint64_t document, std::string script);

  // Counts the documents the top frame has committed; a new one starts on every commit.
  std::uint64_t document() const { return document_.load(); }
  void next_document() { ++document_; }
  // UI thread only: the view, or nothing once it is gone.
  support::GRef<WebKitWebView> view() const;

 private:
  void run_script(std::optional<std::uint64_t> document, std::string script);

  PageIdentity identity_;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  support::GWeak<WebKitWebView> view_;
  std::atomic<std::uint64_t> document_{0};
};

// The page of the shell's view `view`, when the bridge is attached to it. UI thread only.
std::shared_ptr<Page> page_of(WebKitWebView* view);
// The page of the web view labelled `webview_label`. UI thread only.
std::shared_ptr<Page> page_of_label(const App& app, std::string_view webview_label);

// Runs a script in the top frame of the web view with the given label, on the UI thread;
// dropped when there is no such view by then. Any thread.
using EvalInPage = std::function<void(std::string webview_label, std::string script)>;

}  // namespace wick::bridge
