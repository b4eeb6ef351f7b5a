/*
 * Decides whether a page may capture the camera, microphone or screen. handler_for() gives a view
 * a handler that passes its capture requests to answer(), which refuses foreign origins and then
 * applies the stored answers. Where an answer is lacking, ask() shows a dialog and returns at
 * once; the dialog's response handler later saves the choice and settles the request.
 */
#include "browsing/media_permissions.h"

#include "browsing/media_decision.h"
#include "context/context.h"
#include "shell/view.h"
#include "support/gobject_ptr.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/url/url.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

namespace browsing {
namespace {

// The origin of the document the view shows: the view's address moves ahead of it as soon
// as a navigation starts, so it is the committed one.
std::string committed_origin(const wick::View& view) {
  if (view.committed_uri().empty()) return "";
  auto url = support::url::parse(view.committed_uri());
  return url ? url->origin() : "null";
}

// A screen request is reported alone, while camera and microphone may come together. A request for
// none of them gives an empty list, which decide_media denies.
std::vector<MediaKind> kinds_of(WebKitUserMediaPermissionRequest* request) {
  if (webkit_user_media_permission_is_for_display_device(request)) return {MediaKind::screen};
  std::vector<MediaKind> kinds;
  if (webkit_user_media_permission_is_for_video_device(request)) kinds.push_back(MediaKind::camera);
  if (webkit_user_media_permission_is_for_audio_device(request)) kinds.push_back(MediaKind::microphone);
  return kinds;
}

// What the dialog's answer needs once the user gives it.
struct Question {
  // Shared ownership keeps the store and the request alive until the dialog is answered, long
  // after ask() has returned.
  std::shared_ptr<PreferenceStore> store;
  support::GRef<WebKitPermissionRequest> request;
  std::vector<MediaKind> kinds;
};

class MediaRequestHandler final : public wick::ViewHandler {
 public:
  explicit MediaRequestHandler(std::shared_ptr<MediaPermissions> media) : media_(std::move(media)) {}

  // True means the request is taken, even if the dialog settles it only later; false leaves other
  // kinds of permission request alone.
  bool on_permission_request(wick::View& view, WebKitPermissionRequest* request) override {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return false;
    media_->answer(view, WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    return true;
  }

 private:
  std::shared_ptr<MediaPermissions> media_;
};

}  // namespace

// Media streams have to be enabled before a page can ask for capture at all. The handler shares
// ownership of this object, which must therefore itself be held by a shared_ptr.
std::unique_ptr<wick::ViewHandler> MediaPermissions::handler_for(wick::View& view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view.web_view());
  webkit_settings_set_enable_media_stream(settings, TRUE);
  if (context::mock_capture_devices()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  return std::make_unique<MediaRequestHandler>(shared_from_this());
}

void MediaPermissions::answer(wick::View& view, WebKitUserMediaPermissionRequest* request) {
  auto* as_request = WEBKIT_PERMISSION_REQUEST(request);
  const auto kinds = kinds_of(request);
  // This check has to come before the stored answers: they are kept by kind, without an origin, so
  // a "yes" given to the app would otherwise hold for any site shown in the view.
  if (const auto origin = committed_origin(view); origin != app_origin_) {
    support::log::lib().info("{} refused to {}", describe_media(kinds), origin);
    webkit_permission_request_deny(as_request);
    return;
  }
  const auto decision = decide_media(kinds, store_->get().media);
  switch (decision.answer) {
    case MediaDecision::Answer::allow:
      support::log::lib().info("{} allowed as answered before", describe_media(kinds));
      webkit_permission_request_allow(as_request);
      return;
    case MediaDecision::Answer::deny:
      support::log::lib().info("{} refused as answered before", describe_media(kinds));
      webkit_permission_request_deny(as_request);
      return;
    case MediaDecision::Answer::ask:
      // Only the unanswered kinds are asked about. With the camera allowed before and the
      // microphone new, the dialog names the microphone alone, and "Allow" then grants the whole
      // request.
      ask(view.web_view(), request, decision.to_ask);
      return;
  }
}

void MediaPermissions::ask(WebKitWebView* view, WebKitUserMediaPermissionRequest* request,
                           std::vector<MediaKind> kinds) {
  const auto what = describe_media(kinds);
  support::log::lib().info("asking whether the app may use {}", what);
  auto* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  // The texts go in through "%s" so that a percent sign in the product name is not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s", fmt::format("Allow {} to use {}?", product_name_, what).c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           fmt::format("{} remembers your answer.", product_name_).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), product_name_.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Don't Allow", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT,
                         nullptr);
  support::connect<void(GtkDialog*, int)>(
      dialog, "response",
      [question = std::make_shared<Question>(
           store_, support::GRef<WebKitPermissionRequest>::ref(WEBKIT_PERMISSION_REQUEST(request)), std::move(kinds))](
          GtkDialog* answered_dialog, int response) {
        // Closing the window gives another response code, so answered and allowed are both false
        // and nothing is stored.
        const bool answered = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
        const bool allowed = response == GTK_RESPONSE_ACCEPT;
        // Closing the dialog answers nothing: this request is refused and the next one asks again.
        if (answered)
          question->store->update([&](Preferences& preferences) {
            // One choice covers every kind in the question: refusing "your camera and microphone"
            // stores a "no" for each, and later requests for either are denied without a dialog.
            for (MediaKind kind : question->kinds) preferences.media[kind] = allowed;
          });
        support::log::lib().info("the user {} {}",
                                 answered ? (allowed ? "allowed" : "refused") : "dismissed the question about",
                                 describe_media(question->kinds));
        if (allowed)
          webkit_permission_request_allow(question->request.get());
        else
          webkit_permission_request_deny(question->request.get());
        // A button's response does not close a GtkDialog by itself.
        gtk_widget_destroy(GTK_WIDGET(answered_dialog));
      });
  gtk_widget_show(dialog);
}

}  // namespace browsing
