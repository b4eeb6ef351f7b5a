#pragma once
// Camera, microphone and screen sharing for the web app. Its own origin is asked about once
// per kind with a native dialog, and the answer is kept in the preferences; every other
// origin is refused without a question. UI thread only.
#include "browsing/preference_store.h"
#include "shell/view_handler.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace browsing {

class MediaPermissions : public std::enable_shared_from_this<MediaPermissions> {
 public:
  MediaPermissions(std::shared_ptr<PreferenceStore> store, std::string app_origin, std::string product_name)
      : store_(std::move(store)), app_origin_(std::move(app_origin)), product_name_(std::move(product_name)) {}

  // The media handler of a view: lets its pages ask for capture devices and answers them.
  std::unique_ptr<wick::ViewHandler> handler_for(wick::View& view);
  void answer(wick::View& view, WebKitUserMediaPermissionRequest* request);

 private:
  void ask(WebKitWebView* view, WebKitUserMediaPermissionRequest* request, std::vector<MediaKind> kinds);

  std::shared_ptr<PreferenceStore> store_;
  std::string app_origin_;
  std::string product_name_;
};

}  // namespace browsing
