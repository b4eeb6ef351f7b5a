#pragma once
// An app window's last page, kept for the next start. At start, before the engine is up, the
// window shows the picture of the page the user last saw there (shell/last_page_cover.h);
// the cover comes off once the live page has painted. While the window runs, the picture
// is taken again at quiet moments (a while after a load finished, when the window loses the
// focus or is hidden), so closing the window needs no work that waits for the engine. While
// the window shows a page of the app's own in place of the web app's (the offline page, the
// crash page) the kept picture is forgotten: the next start shows the background instead.
// UI thread only.
#include "shell/last_page_cover.h"
#include "shell/webview_extension.h"

#include <map>
#include <memory>
#include <string>

namespace wick {

class WebviewWindow;

class LastPages final : public WebviewExtension {
 public:
  // Lays the start-up cover over an app window that has no view yet.
  void cover(App& app, WebviewWindow& window);

  void on_web_context(WebKitWebContext*, App&) override {}
  // Keeps the picture of an app window's view, and takes its cover off once it has painted.
  void on_webview(View& view, WebKitUserContentManager*) override;

 private:
  std::map<std::string, std::unique_ptr<LastPageCover>> covers_;  // by window label, until the view comes
};

}  // namespace wick
