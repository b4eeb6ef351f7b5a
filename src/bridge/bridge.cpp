#include "bridge/bridge.h"

#include "bridge/event_commands.h"
#include "bridge/invoke_key.h"
#include "bridge/message_request.h"
#include "bridge/page_url.h"
#include "bridge/scheme_handler.h"
#include "bridge/scripts.h"
#include "bridge/web_process/messages.h"
#include "shell/custom_scheme.h"
#include "shell/ui_thread.h"
#include "shell/window.h"
#include "support/log.h"
#include "support/signal.h"
#include "support/xdg.h"

#include <atomic>
#include <filesystem>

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

// A message-transport call in flight. It answers at most once, from any thread, with a
// script for the calling document; the engine's message is answered and released on the UI
// thread. A call that is never answered (a wrong invoke key) is released without a reply.
class PendingMessage {
 public:
  explicit PendingMessage(WebKitUserMessage* message) : message_(support::GRef<WebKitUserMessage>::ref(message)) {}
  PendingMessage(const PendingMessage&) = delete;
  PendingMessage& operator=(const PendingMessage&) = delete;
  ~PendingMessage() {
    ui::post([message = std::move(message_)] {});
  }

  void answer(std::string script) {
    if (answered_.exchange(true)) return;
    ui::post([message = message_, script = std::move(script)] {
      webkit_user_message_send_reply(
          message.get(),
          webkit_user_message_new(web_process::kAnswer, g_variant_new_take_string(g_strdup(script.c_str()))));
    });
  }

 private:
  support::GRef<WebKitUserMessage> message_;
  std::atomic<bool> answered_{false};
};

gboolean on_user_message(const Link& link, WebKitUserMessage* message) {
  if (std::string_view(webkit_user_message_get_name(message)) != web_process::kPostMessage) return FALSE;
  auto page = link.page.lock();
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!page || !link.state->app || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(web_process::kPostMessageSignature)))
    return TRUE;
  const char* document_url = nullptr;
  const char* text = nullptr;
  g_variant_get(parameters, "(&s&s)", &document_url, &text);
  auto pending = std::make_shared<PendingMessage>(message);
  auto request = parse_message(text, document_url);
  if (!request) {
    pending->answer("console.error(" + js_string(request.error().message) + ")");
    return TRUE;
  }
  const auto callback = request->callback, error = request->error;
  link.state->dispatcher->dispatch(std::move(*request), page, [pending, callback, error](const Answer& answer) {
    pending->answer(answer_script(callback, error, answer));
  });
  return TRUE;
}

// A new document starts with nothing of the old one's: no page-side listeners (none of them
// keeps deciding for a page that cannot answer, a close request above all) and no channel
// data waiting.
void on_load_changed(const Link& link, WebKitLoadEvent event) {
  auto page = link.page.lock();
  if (event != WEBKIT_LOAD_COMMITTED || !link.state->app || !page) return;
  page->next_document();
  link.state->channel_data->forget_documents_before(page->identity().webview_label, page->document());
  link.state->app->events().remove_page_listeners(page->identity().webview_label);
}

void on_ipc_request(WebKitURISchemeRequest* request, Bridge::State& state) {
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

std::vector<CommandGroup> builtin_groups(App& app, const std::shared_ptr<Pages>& pages,
                                         const std::shared_ptr<SharedResources>& shared) {
  return {
      {"app", app_commands(app)},
      {"event", event_commands(app, pages)},
      {"path", path_commands(app.config().identifier)},
      {"resources", resources_commands(shared)},
      {"window", window_commands(app)},
      {"webview", webview_commands(app)},
      {"image", image_commands()},
      {"menu", menu_commands(app)},
      {"tray", tray_commands(app)},
  };
}

std::string installed_web_extension_dir() {
  auto executable = support::xdg::executable_path();
  if (!executable) return {};
  return (executable->parent_path() / WICK_WEB_EXTENSION_RELATIVE_DIR).lexically_normal().string();
}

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
  Dispatcher::Settings settings{
      state_->invoke_key, {std::string(kLocalContentScheme), std::string(kIpcScheme)}, state_->options.access};
  for (const auto& scheme : state_->options.local_schemes) settings.custom_schemes.insert(scheme);
  state_->dispatcher = std::make_unique<Dispatcher>(
      app, std::move(settings), builtin_groups(app, state_->pages, state_->shared_resources), state_->channel_data);
  app.events().set_page_sink([pages = state_->pages](const std::string& webview, std::string_view name,
                                                     const std::string& payload,
                                                     const std::vector<std::uint32_t>& ids) {
    if (auto page = pages->find(webview)) page->eval(event_delivery_script(name, payload, ids));
  });
}

void Bridge::on_web_context(WebKitWebContext* context, App& app) {
  attach(app);
  // Before any web process starts: every process loads the extension that gives its frames
  // the message transport.
  if (!std::filesystem::exists(std::filesystem::path(state_->options.web_extension_dir) / web_process::kExtensionFile))
    support::log::lib().error("the bridge's web-process extension is missing from {}; pages have no window.ipc",
                              state_->options.web_extension_dir);
  webkit_web_context_set_web_extensions_directory(context, state_->options.web_extension_dir.c_str());
  register_custom_scheme(context, kIpcScheme,
                         [state = state_](WebKitURISchemeRequest* request) { on_ipc_request(request, *state); });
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
  support::connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      view, "user-message-received",
      [link](WebKitWebView*, WebKitUserMessage* message) { return on_user_message(link, message); });
  support::connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed", [link](WebKitWebView*, WebKitLoadEvent event) { on_load_changed(link, event); });
}

}  // namespace wick::bridge
