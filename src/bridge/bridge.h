#pragma once
// The page bridge: injects the bridge scripts into every web view, serves command calls
// over the "ipc" scheme and the "ipc" script message handler, checks each call against the
// invoke key and the capability set, and routes it to the built-in command groups and the
// application's plugins. It also delivers events and channel messages into pages.
//
// The runtime calls on_web_context once per web context and on_webview for every web view
// before it loads. The bridge may go before the App and the engine's objects: what they
// still hold of it (a view's page, a scheme request) finds no application and does nothing.
#include "bridge/builtin_commands.h"
#include "bridge/dispatcher.h"
#include "bridge/page.h"
#include "shell/webview_extension.h"

#include <memory>
#include <string>
#include <vector>

namespace wick::bridge {

// The web-process extension's directory relative to the running executable.
std::string installed_web_extension_dir();

class Bridge final : public WebviewExtension {
 public:
  struct Options {
    // Custom schemes registered on the web views besides the shell's own ("wick", "ipc");
    // their pages count as local content.
    std::vector<std::string> local_schemes;
    // The capability check; the compiled-in capability set unless a test gives its own.
    AccessCheck access = context::capabilities::is_allowed;
    // Where the web-process extension is (the message transport lives there): beside the
    // executable as installed unless a test gives the build tree's.
    std::string web_extension_dir = installed_web_extension_dir();
  };

  Bridge();
  explicit Bridge(Options options);
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void on_web_context(WebKitWebContext* context, App& app) override;
  void on_webview(View& view, WebKitUserContentManager* content) override;

  // The window and application resource tables, searched by the resource-close command
  // after the calling web view's own table.
  SharedResources& shared_resources();

  struct State;

 private:
  void attach(App& app);
  EvalInPage eval_in_pages() const;

  std::shared_ptr<State> state_;
};

}  // namespace wick::bridge
