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
#include "shell/view.h"
#include "shell/webview_window.h"
#include "support/log.h"
#include "support/xdg.h"

#include <atomic>
#include <filesystem>

namespace wick::bridge {

struct Bridge::State {
  Options options;
  std::string invoke_key = make_invoke_key();
  std::shared_ptr<ChannelData> channel_data = std::make_shared<ChannelData>();
  std::shared_ptr<SharedResources> shared_resources = std::make_shared<SharedResources>();
  App* app = nullptr;
  std::unique_ptr<Dispatcher> dispatcher;
};

namespace {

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

// The bridge's part of one view's pipeline: it owns the view's page. When the view goes, so
// do its page listeners, unless a newer view has taken its label meanwhile.
class PageHandler final : public ViewHandler {
 public:
  PageHandler(std::shared_ptr<Page> page, std::shared_ptr<Bridge::State> state)
      : page_(std::move(page)), state_(std::move(state)) {}
  ~PageHandler() override {
    const auto& label = page_->identity().webview_label;
    if (state_->app && page_of_label(*state_->app, label) == nullptr)
      state_->app->events().remove_page_listeners(label);
  }

  const std::shared_ptr<Page>& page() const { return page_; }

  bool on_user_message(View&, WebKitUserMessage* message) override;

  // A new document starts with nothing of the old one's: no page-side listeners (none of
  // them keeps deciding for a page that cannot answer, a close request above all) and no
  // channel data waiting.
  void on_load_changed(View&, WebKitLoadEvent event) override {
    if (event != WEBKIT_LOAD_COMMITTED || !state_->app) return;
    page_->next_document();
    state_->channel_data->forget_documents_before(page_->identity().webview_label, page_->document());
    state_->app->events().remove_page_listeners(page_->identity().webview_label);
  }

 private:
  std::shared_ptr<Page> page_;
  std::shared_ptr<Bridge::State> state_;
};

bool PageHandler::on_user_message(View&, WebKitUserMessage* message) {
  if (std::string_view(webkit_user_message_get_name(message)) != web_process::kPostMessage) return false;
  const auto& page = page_;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!state_->app || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(web_process::kPostMessageSignature)))
    return true;
  const char* document_url = nullptr;
  const char* text = nullptr;
  g_variant_get(parameters, "(&s&s)", &document_url, &text);
  auto pending = std::make_shared<PendingMessage>(message);
  auto request = parse_message(text, document_url);
  if (!request) {
    pending->answer("console.error(" + js_string(request.error().message) + ")");
    return true;
  }
  const auto callback = request->callback, error = request->error;
  state_->dispatcher->dispatch(std::move(*request), page, [pending, callback, error](const Answer& answer) {
    pending->answer(answer_script(callback, error, answer));
  });
  return true;
}

void on_ipc_request(WebKitURISchemeRequest* request, Bridge::State& state) {
  auto page = state.app ? page_of(webkit_uri_scheme_request_get_web_view(request)) : nullptr;
  serve_ipc_request(request, page, [&state, page](InvokeRequest call, Responder respond) {
    state.dispatcher->dispatch(std::move(call), page, std::move(respond));
  });
}

}  // namespace

std::shared_ptr<Page> page_of(WebKitWebView* view) {
  auto* shell_view = View::of(view);
  auto* handler = shell_view != nullptr ? shell_view->handler<PageHandler>(Stage::bridge) : nullptr;
  return handler != nullptr ? handler->page() : nullptr;
}

std::shared_ptr<Page> page_of_label(const App& app, std::string_view webview_label) {
  auto* view = view_of(app, webview_label);
  return view != nullptr ? page_of(view->web_view()) : nullptr;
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

EvalInPage Bridge::eval_in_pages() const {
  return [state = std::weak_ptr<State>(state_)](std::string label, std::string script) {
    ui::post([state, label = std::move(label), script = std::move(script)]() mutable {
      auto live = state.lock();
      if (!live || !live->app) return;
      if (auto page = page_of_label(*live->app, label)) page->eval(std::move(script));
    });
  };
}

void Bridge::attach(App& app) {
  if (state_->app) return;
  state_->app = &app;
  Dispatcher::Settings settings{
      state_->invoke_key, {std::string(kLocalContentScheme), std::string(kIpcScheme)}, state_->options.access};
  for (const auto& scheme : state_->options.local_schemes) settings.custom_schemes.insert(scheme);
  std::vector<CommandGroup> builtins{
      {"app", app_commands(app)},
      {"event", event_commands(app, eval_in_pages())},
      {"path", path_commands()},
      {"resources", resources_commands(state_->shared_resources)},
  };
  state_->dispatcher =
      std::make_unique<Dispatcher>(app, std::move(settings), std::move(builtins), state_->channel_data);
  app.events().set_page_sink([eval = eval_in_pages()](const std::string& webview, std::string_view name,
                                                      const std::string& payload,
                                                      const std::vector<std::uint32_t>& ids) {
    eval(webview, event_delivery_script(name, payload, ids));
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

void Bridge::on_webview(View& view, WebKitUserContentManager* content) {
  App& app = view.app();
  attach(app);
  PageIdentity identity{view.label(), view.label()};
  const ScriptValues values{state_->invoke_key, app.config().security.freeze_prototype};
  for (const auto& source : init_scripts(values, identity)) {
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  view.add(Stage::bridge,
           std::make_unique<PageHandler>(std::make_shared<Page>(view.web_view(), std::move(identity)), state_));
}

}  // namespace wick::bridge
