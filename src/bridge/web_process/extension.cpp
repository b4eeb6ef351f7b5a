// The bridge's web-process extension. It gives every frame's window a frozen `ipc` object
// whose postMessage forwards the text, together with the URL of the document that posted
// it, to the UI process. The page never touches the URL: it is read here from the frame,
// after checking that the posting document is still the frame's current one, so a document
// racing its own navigation cannot borrow the next document's address. Answers come back as
// replies and run only in the document that called.
//
// It also tells the view when each new document of the main frame has been drawn.
#include "bridge/web_process/messages.h"
#include "shell/page_painted.h"
#include "support/gobject_ptr.h"

#include <webkit2/webkit-web-extension.h>

#include <string_view>

namespace wick::bridge::web_process {
namespace {

using support::GRef;

// The frame a function or a call belongs to, held weakly: a frame that is gone drops both.
using FrameRef = support::GWeak<WebKitFrame>;

// Whether `document` (a script context) is the one the frame shows now. Contexts are one per
// document global and the engine keeps one wrapper per global while it is referenced, so two
// wrappers are equal exactly when they are the same document.
bool is_current_document(WebKitFrame* frame, JSCContext* document) {
  auto current =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
  return current.get() == document;
}

struct Poster {
  FrameRef frame;
  WebKitWebPage* page;  // outlives its frames' documents
};

// A call in flight: the calling document is kept until its answer has run or been dropped.
struct PendingCall {
  FrameRef frame;
  GRef<JSCContext> document;
};

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  // No reply (the call was refused without an answer, or the view went away): nothing to run.
  auto reply = GRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  if (!reply || std::string_view(webkit_user_message_get_name(reply.get())) != kAnswer) return;
  auto frame = call->frame.get();
  if (!frame || !is_current_document(frame.get(), call->document.get())) return;
  GVariant* parameters = webkit_user_message_get_parameters(reply.get());
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return;
  gsize length = 0;
  const char* script = g_variant_get_string(parameters, &length);
  auto value = GRef<JSCValue>::adopt(jsc_context_evaluate(call->document.get(), script, static_cast<gssize>(length)));
  jsc_context_clear_exception(call->document.get());
}

// The URL of the document whose script context this is, read from the engine's document
// object: the frame's own address runs ahead of its document during a navigation, and the
// document's script-visible URL getter is the page's to replace. `document` on the window
// cannot be redefined by the page. The engine's object API for documents is the only way to
// read the URL without running script, so its deprecation is accepted here.
support::GChars document_url(JSCContext* context) {
  auto value = GRef<JSCValue>::adopt(jsc_context_get_value(context, "document"));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitDOMNode* node = value ? webkit_dom_node_for_js_value(value.get()) : nullptr;
  if (!node || !WEBKIT_DOM_IS_DOCUMENT(node)) return nullptr;
  return support::GChars(webkit_dom_document_get_url(WEBKIT_DOM_DOCUMENT(node)));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void post_message(const char* text, gpointer data) {
  auto& poster = *static_cast<Poster*>(data);
  auto frame = poster.frame.get();
  // The calling document: the context of the function being run, which is the document that
  // was given it. A document that is no longer the frame's current one posts nothing.
  JSCContext* document = jsc_context_get_current();
  if (!frame || !document || !is_current_document(frame.get(), document)) return;
  auto url = document_url(document);
  if (!url) return;
  auto* message =
      webkit_user_message_new(kPostMessage, g_variant_new(kPostMessageSignature, url.get(), text ? text : ""));
  webkit_web_page_send_message_to_view(poster.page, message, nullptr, on_answer,
                                       new PendingCall{FrameRef(frame.get()), GRef<JSCContext>::ref(document)});
}

// Defines window.ipc in a fresh document before any of its scripts run. The property is
// neither writable nor configurable and the object is frozen, so the page can neither
// replace the transport nor wrap it.
constexpr char kDefineIpc[] =
    "(post) => Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: post }) })";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto post = GRef<JSCValue>::adopt(jsc_value_new_function(
      context.get(), "postMessage", G_CALLBACK(post_message), new Poster{FrameRef(frame), page},
      [](gpointer data) { delete static_cast<Poster*>(data); }, G_TYPE_NONE, 1, G_TYPE_STRING));
  auto define = GRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), kDefineIpc, -1));
  auto defined = GRef<JSCValue>::adopt(jsc_value_function_call(define.get(), JSC_TYPE_VALUE, post.get(), G_TYPE_NONE));
  jsc_context_clear_exception(context.get());
}

// Once the document has been parsed (the page's document-loaded), two animation frames later
// its first frame has reached the screen. The probe runs in a script world of its own: the
// page's scripts neither see nor disturb it. Telling the view from here keeps the UI process
// from ever holding a script value, which would start a script engine of its own there.
constexpr char kPaintProbe[] = "(painted) => requestAnimationFrame(() => requestAnimationFrame(() => painted()))";

using PageRef = support::GWeak<WebKitWebPage>;

void send_painted(gpointer data) {
  auto page = static_cast<PageRef*>(data)->get();
  if (!page) return;
  webkit_web_page_send_message_to_view(page.get(), webkit_user_message_new(kPagePaintedMessage, nullptr), nullptr,
                                       nullptr, nullptr);
}

void on_document_loaded(WebKitWebPage* page, gpointer) {
  static WebKitScriptWorld* const probe_world = webkit_script_world_new_with_name("wick-paint-probe");
  auto context = GRef<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(webkit_web_page_get_main_frame(page), probe_world));
  auto painted = GRef<JSCValue>::adopt(jsc_value_new_function(
      context.get(), "painted", G_CALLBACK(send_painted), new PageRef(page),
      [](gpointer data) { delete static_cast<PageRef*>(data); }, G_TYPE_NONE, 0));
  auto probe = GRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), kPaintProbe, -1));
  auto started =
      GRef<JSCValue>::adopt(jsc_value_function_call(probe.get(), JSC_TYPE_VALUE, painted.get(), G_TYPE_NONE));
  jsc_context_clear_exception(context.get());
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "document-loaded", G_CALLBACK(on_document_loaded), nullptr);
}

}  // namespace
}  // namespace wick::bridge::web_process

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(wick::bridge::web_process::on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(wick::bridge::web_process::on_page_created), nullptr);
}
