// The bridge inside real WebKit web views: injected globals, both transports, refusals,
// events and channels as pages see them.
#include "test_plugin.h"
#include "webview_harness.h"

#include <thread>

namespace wick::bridge::harness {
namespace {

// Each test gets a fresh instance, so no app, view, server, page map or listener carries over from
// one test to the next. That is why tests may count on first ids such as 0.
class WebviewTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture is built, since the harness creates a GTK window in its
  // constructor. gtk_init_check returns false without a display, where gtk_init would end the
  // process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  // Must stay declared above web: members are initialised in declaration order, and web's
  // initialiser passes this object on to the plugin. Test and command then share the same one.
  std::shared_ptr<HeldCalls> held = std::make_shared<HeldCalls>();
  BridgeWebview web{test_plugins(held)};
};

// The frame is served from the same scheme and host as the page, so the page's script may look
// into its window and see whether the bridge is there.
TEST_F(WebviewTest, InjectsTheBridgeIntoTheTopFrame) {
  web.pages["/"] = "<!doctype html><iframe src='/frame'></iframe>";
  web.pages["/frame"] = "<!doctype html><p>frame</p>";
  web.load(web.local_url());
  // Writes false to window.isWick before reading it back, so the expected true shows that a page
  // cannot overwrite the flag.
  auto globals = web.run(R"(
    const internals = window.__WICK_INTERNALS__
    const frame = document.querySelector('iframe').contentWindow
    window.isWick = false
    return JSON.stringify({
      isWick: window.isWick,
      metadata: internals.metadata,
      pattern: internals.__WICK_PATTERN__,
      path: internals.plugins.path,
      ipcFrozen: Object.isFrozen(window.ipc),
      removal: typeof window.__WICK_EVENT_PLUGIN_INTERNALS__.unregisterListener,
      delivery: typeof window.__internal_unstable_listeners_function_id__,
      functions: ['invoke', 'transformCallback', 'unregisterCallback', 'runCallback', 'convertFileSrc'].map((f) => typeof internals[f]),
      fileSrc: internals.convertFileSrc('plugin:event|listen', 'ipc'),
      inFrame: frame.__WICK_INTERNALS__ === undefined,
    }))");
  // inFrame is true when the bridge is absent from the frame. In fileSrc the whole command is one
  // encoded path segment: ":" becomes %3A and "|" becomes %7C.
  EXPECT_EQ(globals, nlohmann::json::parse(R"({
    "isWick": true,
    "metadata": {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}},
    "pattern": {"pattern": "brownfield"},
    "path": {"sep": "/", "delimiter": ":"},
    "ipcFrozen": true,
    "removal": "function",
    "delivery": "function",
    "functions": ["function", "function", "function", "function", "function"],
    "fileSrc": "ipc://localhost/plugin%3Aevent%7Clisten",
    "inFrame": true})"));
}

// The loopback server makes the caller's origin remote. Even "custom", which no plugin registers,
// gets the access refusal and not a "not found", so a remote page cannot tell which commands
// exist.
TEST_F(WebviewTest, RemotePageIsRefusedEverything) {
  web.load(web.remote_url());
  for (const std::string command :
       {"plugin:shell|open", "plugin:event|listen", "plugin:app|version", "plugin:test|echo", "custom"})
    EXPECT_EQ(web.invoke(command), (nlohmann::json{{"error", "Command " + command + " not allowed by ACL"}}))
        << command;
}

// Covers the different ends a local call can have: an answer, a refusal by the access check, a
// failed lookup and an error from the command itself.
TEST_F(WebviewTest, LocalPageCallsGrantedCommands) {
  web.load(web.local_url());
  EXPECT_EQ(web.invoke("plugin:app|version"), (nlohmann::json{{"ok", "1.2.3"}}));
  EXPECT_EQ(web.invoke("plugin:path|join", {{"paths", {"/a", "b"}}}), (nlohmann::json{{"ok", "/a/b"}}));
  // A name without a plugin prefix passes the access check for a local page and fails only at the
  // lookup, hence "not found". The unknown plugin command below is already stopped by the check.
  EXPECT_EQ(web.invoke("unknown_app_command"), (nlohmann::json{{"error", "Command unknown_app_command not found"}}));
  EXPECT_EQ(web.invoke("plugin:window|no_such_command"),
            (nlohmann::json{{"error", "Command plugin:window|no_such_command not allowed by ACL"}}));
  // Nothing was added to this view's resource table under id 5, so the error comes from the
  // command, after the access check let the call through.
  EXPECT_EQ(web.invoke("plugin:resources|close", {{"rid", 5}}),
            (nlohmann::json{{"error", "The resource id 5 is invalid."}}));
  EXPECT_EQ(web.invoke("plugin:test|echo", {{"text", "h\xC3\xA9"}, {"n", {1, 2}}}),
            (nlohmann::json{{"ok", {{"text", "h\xC3\xA9"}, {"n", {1, 2}}}}}));
}

TEST_F(WebviewTest, RawBytesTravelBothWays) {
  web.load(web.local_url());
  // The first call sends a typed array and must get an ArrayBuffer back. The second sends a plain
  // array; new Uint8Array takes either an ArrayBuffer or a list of numbers, so that check pins the
  // values and not the form of the answer.
  auto echoed = web.run(R"(
    const back = await window.__WICK_INTERNALS__.invoke('plugin:test|echo', new Uint8Array([0, 1, 255]))
    const array = await window.__WICK_INTERNALS__.invoke('plugin:test|echo', [3, 4])
    return JSON.stringify([back instanceof ArrayBuffer, Array.from(new Uint8Array(back)), Array.from(new Uint8Array(array))]))");
  EXPECT_EQ(echoed, nlohmann::json::parse("[true, [0, 1, 255], [3, 4]]"));
}

TEST_F(WebviewTest, RefusedRequestsRejectTheCallWithTheirText) {
  web.load(web.local_url());
  // Builds 201 nested arrays, well past the limit. The catch turns the rejection into an ordinary
  // value, so the script returns the reason instead of failing.
  auto outcome = web.run(R"(
    let deep = []
    for (let i = 0; i < 200; ++i) deep = [deep]
    return JSON.stringify(await window.__WICK_INTERNALS__.invoke('plugin:test|echo', { deep }).catch((e) => e)))");
  // The text {"deep": takes 8 columns and its brace is level 1. The next 127 brackets reach level
  // 128, so the 128th bracket, at column 8 + 128 = 136, is the one refused.
  EXPECT_EQ(outcome, "parse error at line 1, column 136: nesting deeper than 128 levels");
}

TEST_F(WebviewTest, SchemeRequestsOutsideTheTransport) {
  web.load(web.local_url());
  // Calls fetch directly, because invoke would always send a well-formed POST. The last request
  // has Wick-Error but lacks Wick-Callback, so the answer must name the missing header.
  auto answers = web.run(R"(
    const url = 'ipc://localhost/plugin%3Aapp%7Cversion'
    const put = await fetch(url, { method: 'PUT' })
    const options = await fetch(url, { method: 'OPTIONS' })
    const noCallback = await fetch(url, { method: 'POST', headers: { 'Wick-Error': '1' } })
    return JSON.stringify({
      put: [put.status, await put.text()],
      options: options.status,
      noCallback: [noCallback.status, await noCallback.text()],
    }))");
  EXPECT_EQ(answers, nlohmann::json::parse(R"({
    "put": [405, "only POST and OPTIONS are allowed"],
    "options": 200,
    "noCallback": [500, "missing Wick-Callback header"]})"));
}

TEST_F(WebviewTest, WrongInvokeKeyGetsNoAnswerOnEitherTransport) {
  web.load(web.local_url());
  ::testing::internal::CaptureStderr();
  // The message uses one callback id for both success and error, so either kind of answer would
  // set answered. That transport gives no sign of a refusal, so the script waits 200 ms before it
  // concludes that nothing came; the fetch shows its refusal by rejecting.
  auto outcome = web.run(R"(
    const internals = window.__WICK_INTERNALS__
    let answered = false
    const callback = internals.transformCallback(() => { answered = true })
    window.ipc.postMessage(JSON.stringify({ cmd: 'plugin:app|version', callback, error: callback, payload: {},
                                            options: {}, __WICK_INVOKE_KEY__: 'forged-by-message' }))
    const fetched = await fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
      method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'Wick-Callback': '1', 'Wick-Error': '2', 'Wick-Invoke-Key': 'forged-by-scheme' },
    }).then(() => 'answered', () => 'no answer')
    await new Promise((resolve) => setTimeout(resolve, 200))
    return JSON.stringify({ fetched, answered }))");
  // Ends the capture, so it has to come after the script, whose wait also leaves time for both log
  // lines to be written.
  const auto output = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, (nlohmann::json{{"fetched", "no answer"}, {"answered", false}}));
  // Each transport was given a different key, so the two searches show that both of them refused
  // and logged, not one of them twice.
  EXPECT_NE(output.find("the invoke key of a bridge call did not match; received \"forged-by-message\"\n"),
            std::string::npos);
  EXPECT_NE(output.find("the invoke key of a bridge call did not match; received \"forged-by-scheme\"\n"),
            std::string::npos);
  // The page's own calls still work.
  EXPECT_EQ(web.invoke("plugin:app|version"), (nlohmann::json{{"ok", "1.2.3"}}));
}

TEST_F(WebviewTest, MessageTransportWorksWhenTheSchemeIsBlocked) {
  // connect-src 'none' makes WebKit block the page's fetch to the ipc scheme, which leaves the
  // message transport as the only way for calls to get through.
  web.pages["/"] =
      "<!doctype html><meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\"><p>csp</p>";
  web.load(web.local_url());
  EXPECT_EQ(web.invoke("plugin:app|version"), (nlohmann::json{{"ok", "1.2.3"}}));
  EXPECT_EQ(web.invoke("plugin:app|nothing"),
            (nlohmann::json{{"error", "Command plugin:app|nothing not allowed by ACL"}}));
  // Long answers come back through JSON.parse, bytes as an ArrayBuffer.
  const nlohmann::json big{{"list", std::vector<std::string>(1000, "0123456789abcdef")}};
  // The JSON text is about 19 kB: 1000 strings of 18 characters with their quotes, plus commas and
  // the wrapper.
  EXPECT_EQ(web.invoke("plugin:test|echo", big), (nlohmann::json{{"ok", big}}));
  // JSON.stringify turns an ArrayBuffer into {}, so the result [9, 8] shows that the page holds a
  // plain array here, unlike in RawBytesTravelBothWays.
  auto bytes = web.run(R"(
    const back = await window.__WICK_INTERNALS__.invoke('plugin:test|echo', new Uint8Array([9, 8]))
    return JSON.stringify(back))");
  EXPECT_EQ(bytes, nlohmann::json::parse("[9, 8]"));  // arrives as JSON numbers: the message is JSON
}

TEST_F(WebviewTest, MalformedMessagesOnlyReachTheConsole) {
  web.load(web.local_url());
  // A message that does not parse yields no callback id to reject, so console.error is the only
  // place to see the failure. It is replaced before the message is posted so that the report is
  // not missed.
  auto errors = web.run(R"(
    const errors = []
    console.error = (message) => errors.push(message)
    window.ipc.postMessage('{not json')
    await new Promise((resolve) => setTimeout(resolve, 200))
    return JSON.stringify(errors))");
  // Asserted, not expected, because the next line reads the first entry. Column 3 is the "o":
  // after the brace, a token starting with "n" could only be null.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].get<std::string>().starts_with("parse error at line 1, column 3: syntax error")) << errors;
}

TEST_F(WebviewTest, AnswerForAViewThatIsGoneIsDropped) {
  web.load(web.local_url());
  // The invoke is deliberately not awaited: its answer comes only after release(), so awaiting it
  // would keep run() from returning.
  web.run("window.__WICK_INTERNALS__.invoke('plugin:test|held'); return '1'");
  // The view may go only once the command is running on its worker; otherwise the test would not
  // cover a call that is under way.
  ASSERT_TRUE(spin_until([this] { return held->waiting(); }));
  web.destroy_view();
  held->release();
  // The view's resource table goes with the call, right after the call has handed its answer
  // to the UI loop; one more turn of the loop runs that answer against a view that is gone.
  ASSERT_TRUE(spin_until([this] { return held->table_released(); }));
  bool turned = false;
  ui::post([&turned] { turned = true; });
  EXPECT_TRUE(spin_until([&turned] { return turned; }));
}

TEST_F(WebviewTest, DragRegionsStartWindowDragsAndToggles) {
  GTEST_SKIP() << "the window commands it asks for (start_dragging, internal_toggle_maximize) do not exist yet; "
                  "the test is to assert the window's drag and maximize once they do";
  web.pages["/"] = R"(<!doctype html>
    <div id="plain" data-wick-drag-region><span id="plain-child">x</span></div>
    <div id="true" data-wick-drag-region="true"></div>
    <div data-wick-drag-region="deep"><p><span id="deep-child">x</span></p>
      <button id="button">b</button><button id="marked-button" data-wick-drag-region>b</button>
      <div data-wick-drag-region="false"><span id="blocked">x</span></div>
      <a href="#" tabindex="0"><span id="in-link">x</span></a></div>
    <span id="outside">x</span>)";
  web.load(web.local_url());
  // button and detail are the DOM mouse event fields: 0 is the main button and 2 the secondary
  // one, while detail is the click count.
  struct Case {
    std::string element;
    int button, detail;
    std::string command;  // empty: no call
  };
  const Case cases[] = {
      {"plain", 0, 1, "plugin:window|start_dragging"},
      {"true", 0, 1, "plugin:window|start_dragging"},
      {"plain", 0, 2, "plugin:window|internal_toggle_maximize"},
      {"deep-child", 0, 1, "plugin:window|start_dragging"},
      {"marked-button", 0, 1, "plugin:window|start_dragging"},
      {"plain-child", 0, 1, ""},  // "" and "true" cover only the element itself
      {"button", 0, 1, ""},
      {"blocked", 0, 1, ""},
      {"in-link", 0, 1, ""},
      {"outside", 0, 1, ""},
      {"plain", 2, 1, ""},
      {"plain", 0, 3, ""},
  };
  for (const auto& c : cases) {
    web.checked.clear();
    web.run("document.getElementById('" + c.element +
            "').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: " + std::to_string(c.button) +
            ", detail: " + std::to_string(c.detail) +
            " })); await new Promise((resolve) => setTimeout(resolve, 50)); return '1'");
    // The harness records a command before deciding on it, so refused calls count too. Comparing
    // the whole list also catches extra calls, not just a missing one.
    EXPECT_EQ(web.checked, c.command.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.command})
        << c.element << " button " << c.button << " detail " << c.detail;
  }
}

// -- Events ---------------------------------------------------------------------------------

// Page-side helpers: listen(event, target) registers a recording listener and returns its id.
constexpr const char* kListen = R"(
  window.received = window.received || []
  const listen = (event, target) => window.__WICK_INTERNALS__.invoke('plugin:event|listen', {
    event, target, handler: window.__WICK_INTERNALS__.transformCallback((e) => window.received.push(e)),
  })
)";

TEST_F(WebviewTest, PageListenersReceiveCoreEmitsByTarget) {
  web.load(web.local_url());
  // The listen helper exists only within this script, but window.received belongs to the page, so
  // the later script can read what arrived in between.
  auto ids = web.run(std::string(kListen) + R"(
    return JSON.stringify([
      await listen('ping', { kind: 'Any' }),
      await listen('ping', { kind: 'Window', label: 'main' }),
      await listen('ping', { kind: 'Webview', label: 'main' }),
    ]))");
  EXPECT_EQ(ids, nlohmann::json::parse("[0, 1, 2]"));  // the event-id counter starts at 0

  // Aimed at window "main", this reaches only listener 1: neither the Any listener 0 nor the
  // Webview listener 2 gets it, despite the shared label. The emit to "other" reaches none, and
  // the untargeted emit reaches all three in id order.
  web.app.events().emit_to({EventTarget::Kind::Window, "main"}, "ping", {{"n", 1}});
  web.app.events().emit_to({EventTarget::Kind::Window, "other"}, "ping", {{"n", 2}});
  web.app.events().emit("ping", {{"n", 3}});
  auto received = web.run(R"(
    await new Promise((resolve) => setTimeout(resolve, 100))
    return JSON.stringify(window.received))");
  EXPECT_EQ(received, nlohmann::json::parse(R"([
    {"event": "ping", "payload": {"n": 1}, "id": 1},
    {"event": "ping", "payload": {"n": 3}, "id": 0},
    {"event": "ping", "payload": {"n": 3}, "id": 1},
    {"event": "ping", "payload": {"n": 3}, "id": 2}])"));
}

TEST_F(WebviewTest, PageEmitsReachCoreAndPageListeners) {
  std::vector<std::string> core;
  web.app.events().listen("greeting", {EventTarget::Kind::App, ""},
                          [&core](const Event& e) { core.push_back(e.payload); });
  web.load(web.local_url());
  // Removal takes two steps, the page's own listener record first and then the core's. The count
  // is taken again after one more emit to show that nothing further arrives.
  auto outcome = web.run(std::string(kListen) + R"(
    const invoke = window.__WICK_INTERNALS__.invoke
    const id = await listen('greeting', { kind: 'AnyLabel', label: 'main' })
    await invoke('plugin:event|emit', { event: 'greeting', payload: 'hello' })
    await invoke('plugin:event|emit_to', { target: { kind: 'App' }, event: 'greeting', payload: 'app only' })
    await invoke('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label: 'main' }, event: 'greeting' })
    await new Promise((resolve) => setTimeout(resolve, 100))
    const before = window.received.map((e) => e.payload)
    window.__WICK_EVENT_PLUGIN_INTERNALS__.unregisterListener('greeting', id)
    await invoke('plugin:event|unlisten', { event: 'greeting', eventId: id })
    await invoke('plugin:event|emit', { event: 'greeting', payload: 'after' })
    await new Promise((resolve) => setTimeout(resolve, 100))
    return JSON.stringify({ before, after: window.received.length }))");
  // "app only" is missing because it was aimed at the app. The null is the WebviewWindow emit,
  // sent without a payload; it matches the AnyLabel listener by its label.
  EXPECT_EQ(outcome, nlohmann::json::parse(R"({"before": ["hello", null], "after": 2})"));
  // Event payloads reach core listeners as JSON text, so the strings keep their quotes. The emit
  // aimed at the webview window does not show up here.
  EXPECT_EQ(core, (std::vector<std::string>{R"("hello")", R"("app only")", R"("after")"}));
}

TEST_F(WebviewTest, EventCommandArgumentFailures) {
  web.load(web.local_url());
  EXPECT_EQ(web.invoke("plugin:event|listen", {{"event", "a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}),
            (nlohmann::json{{"error",
                             "invalid args `event` for command `listen`: Event name must include only alphanumeric "
                             "characters, `-`, `/`, `:` and `_`."}}));
  // An empty name is accepted, while a space is not. The id is 0 because the refused listen above
  // used none up.
  EXPECT_EQ(web.invoke("plugin:event|listen", {{"event", ""}, {"target", {{"kind", "Any"}}}, {"handler", 1}}),
            (nlohmann::json{{"ok", 0}}));
  EXPECT_EQ(web.invoke("plugin:event|emit_to", {{"event", "x"}, {"target", {{"kind", "Nobody"}}}}),
            (nlohmann::json{{"error",
                             "invalid args `target` for command `emit_to`: unknown variant `Nobody`, expected one of "
                             "`Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"}}));
}

TEST_F(WebviewTest, CloseRequestListenersPreventCloseUntilThePageIsReplaced) {
  web.load(web.local_url());
  web.run(std::string(kListen) +
          "await listen('wick://close-requested', { kind: 'Window', label: 'main' }); return '1'");
  EXPECT_TRUE(web.app.events().close_is_prevented("main"));
  // The query is not part of the path the harness looks up, so the same HTML is served again, but
  // as a new page whose predecessor's listeners must be gone.
  web.load(web.local_url("/?again"));
  EXPECT_FALSE(web.app.events().close_is_prevented("main"));
}

// -- Channels -------------------------------------------------------------------------------

// Streams messages of the given sizes to a page channel and returns what arrived, in index
// order as the page's channel reader restores it: [index, size] pairs.
nlohmann::json stream(BridgeWebview& web, const std::vector<int>& sizes, bool bytes) {
  // Messages may still be on their way when invoke resolves, so the script polls for up to 100 x
  // 20 ms = 2 s and then returns what it has; a lost message shows up as a missing pair. JSON
  // sizes must be at least 2, for the quotes: size 10 is sent as 8 letters and measured as 10
  // again.
  return web.run(R"(
    const internals = window.__WICK_INTERNALS__
    const arrived = []
    const id = internals.transformCallback(({ message, index }) => {
      arrived.push([index, message instanceof ArrayBuffer ? message.byteLength : JSON.stringify(message).length])
    })
    await internals.invoke('plugin:test|stream', { channel: `__CHANNEL__:${id}`, sizes: )" +
                 nlohmann::json(sizes).dump() + ", bytes: " + (bytes ? "true" : "false") + R"( })
    for (let i = 0; i < 100 && arrived.length < )" +
                 std::to_string(sizes.size()) + R"(; ++i)
      await new Promise((resolve) => setTimeout(resolve, 20))
    return JSON.stringify(arrived.sort((a, b) => a[0] - b[0])))");
}

TEST_F(WebviewTest, ChannelMessagesInlineAndFetched) {
  web.load(web.local_url());
  // The sizes lie on both sides of 8192, and a small message follows the large ones, so index and
  // length must hold however each message travels.
  EXPECT_EQ(stream(web, {8191, 8192, 10}, false), nlohmann::json::parse("[[0, 8191], [1, 8192], [2, 10]]"));
  // The byte length is reported only for an ArrayBuffer. Had 1023 bytes come as a list of sevens,
  // the pair would show 2047, the length of its JSON text.
  EXPECT_EQ(stream(web, {1023, 1024}, true), nlohmann::json::parse("[[0, 1023], [1, 1024]]"));
}

TEST_F(WebviewTest, ChannelDataIsFetchedOnceAndOnlyWithAnId) {
  web.load(web.local_url());
  // Both errors come from the command itself, not the access check. No message was sent in this
  // view, so no data waits under the id 12345.
  EXPECT_EQ(web.run(R"(
    const internals = window.__WICK_INTERNALS__
    const fetch = (headers) => internals.invoke('plugin:__WICK_CHANNEL__|fetch', null, { headers }).catch((e) => e)
    return JSON.stringify([await fetch({}), await fetch({ 'Wick-Channel-Id': '12345' })]))"),
            nlohmann::json::parse(R"(["missing channel id header", "data not found"])"));
}

}  // namespace
}  // namespace wick::bridge::harness
