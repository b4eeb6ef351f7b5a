#include "bridge/bridge.h"

#include "bridge/event_commands.h"
#include "bridge/invoke_key.h"
#include "bridge/message_request.h"
#include "bridge/page_url.h"
#include "bridge/scheme_handler.h"
#include "bridge/scripts.h"
#include "shell/window.h"

namespace wick::bridge {

struct Bridge::State {
  Options options;
  std::string invoke_key = make_invoke_key();
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
  std::shared_ptr<ChannelData> channel_data = std::make_shared<ChannelData>();
  std::shared_ptr<SharedResources> shared_resources = std::make_shared<SharedResources>();
  App* app = nullptr;
  std::unique_ptr<Dispatcher> dispatcher;
};

namespace {

constexpr char kPageKey[] = "wick-bridge-page";

// What the bridge keeps on a web view for as long as the view lives: its page, and the
// clean-up when the view goes (unless a newer view has taken its label meanwhile).
struct Attachment {
  std::shared_ptr<Page> page;
  std::shared_ptr<Bridge::State> state;
  ~Attachment() {
    if (state->pages->remove(*page) && state->app)
      state->app->events().remove_page_listeners(page->identity().webview_label);
  }
};

// Signal data: the page, held weakly (the view owns it), and the bridge state.
struct Link {
  std::weak_ptr<Page> page;
  std::shared_ptr<Bridge::State> state;
};

template <class Handler>
void connect(gpointer instance, const char* signal, Handler handler, const Link& link) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new Link(link),
                        [](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags{});
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto& link = *static_cast<Link*>(data);
  auto page = link.page.lock();
  if (!page || !link.state->app) return;
  auto view = page->view();
  if (!view) return;
  support::GChars text(jsc_value_to_string(webkit_javascript_result_get_js_value(result)));
  const char* uri = webkit_web_view_get_uri(view.get());
  auto request = parse_message(text ? text.get() : "", uri ? uri : "");
  if (!request) {
    page->eval("console.error(" + js_string(request.error().message) + ")");
    return;
  }
  const auto callback = request->callback, error = request->error;
  link.state->dispatcher->dispatch(std::move(*request), page,
                                   [weak = std::weak_ptr(page), callback, error](Answer answer) {
                                     if (auto target = weak.lock()) target->eval(answer_script(callback, error, answer));
                                   });
}

// A new document has no page-side listeners: forget the old document's, so none of them
// keeps deciding for a page that cannot answer (a close request above all).
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  const auto& link = *static_cast<Link*>(data);
  if (event != WEBKIT_LOAD_COMMITTED || !link.state->app) return;
  if (auto page = link.page.lock()) link.state->app->events().remove_page_listeners(page->identity().webview_label);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& state = **static_cast<std::shared_ptr<Bridge::State>*>(data);
  std::shared_ptr<Page> page;
  auto* view = state.app ? webkit_uri_scheme_request_get_web_view(request) : nullptr;
  if (view) {
    if (auto* attachment = static_cast<Attachment*>(g_object_get_data(G_OBJECT(view), kPageKey)))
      page = attachment->page;
  }
  serve_ipc_request(request, page, [&state, page](InvokeRequest call, Responder respond) {
    state.dispatcher->dispatch(std::move(call), page, std::move(respond));
  });
}

}  // namespace

Bridge::Bridge() : Bridge(Options{}) {}

Bridge::Bridge(Options options) : state_(std::make_shared<State>()) { state_->options = std::move(options); }

// Engine objects may outlive the bridge (a view finalised late, a request still arriving):
// from now on they find no application and touch nothing of it.
Bridge::~Bridge() {
  state_->app = nullptr;
  state_->shared_resources->clear();
}

SharedResources& Bridge::shared_resources() { return *state_->shared_resources; }

void Bridge::attach(App& app) {
  if (state_->app) return;
  state_->app = &app;
  Dispatcher::Settings settings{state_->invoke_key, {std::string(kLocalScheme), std::string(kIpcScheme)}, state_->options.access};
  for (const auto& scheme : state_->options.local_schemes) settings.custom_schemes.insert(scheme);
  std::vector<CommandGroup> builtins{
      {"app", app_commands(app)},
      {"event", event_commands(app, state_->pages)},
      {"path", path_commands()},
      {"resources", resources_commands(state_->shared_resources)},
      {"__WICK_CHANNEL__", channel_commands(state_->channel_data)},
  };
  state_->dispatcher = std::make_unique<Dispatcher>(app, std::move(settings), std::move(builtins), state_->channel_data);
  app.events().set_page_sink([pages = state_->pages](const std::string& webview, std::string_view name,
                                                     const std::string& payload, const std::vector<std::uint32_t>& ids) {
    if (auto page = pages->find(webview)) page->eval(event_delivery_script(name, payload, ids));
  });
}

void Bridge::on_web_context(WebKitWebContext* context, App& app) {
  attach(app);
  webkit_web_context_register_uri_scheme(context, kIpcScheme.data(), on_ipc_request,
                                         new std::shared_ptr<State>(state_),
                                         [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme.data());
}

void Bridge::on_webview(WebKitWebView* view, WebKitUserContentManager* content, const Window& window, App& app) {
  attach(app);
  PageIdentity identity{window.label(), window.webview_label()};
  const ScriptValues values{state_->invoke_key, app.config().security.freeze_prototype};
  for (const auto& source : init_scripts(values, identity)) {
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  auto page = std::make_shared<Page>(view, std::move(identity));
  state_->pages->add(page);
  g_object_set_data_full(G_OBJECT(view), kPageKey, new Attachment{page, state_},
                         [](gpointer data) { delete static_cast<Attachment*>(data); });

  const Link link{page, state_};
  connect(content, "script-message-received::ipc", on_script_message, link);
  webkit_user_content_manager_register_script_message_handler(content, "ipc");
  connect(view, "load-changed", on_load_changed, link);
}

}  // namespace wick::bridge
